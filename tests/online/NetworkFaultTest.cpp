/*
 * Launches the game through the real curl client against a loopback server that refuses, stalls,
 * cuts off, errors or sends too much. The fixture picks a fresh address and installs the client
 * before launch, so the game's first requests already meet the fault. The single parameterised
 * test then steps frames until no request is in flight, and checks that the clock kept pace and
 * that no promotion, setting or downloaded file was left behind.
 */
#include "engine/net/CurlHttpClient.h"
#include "online/CrossPromotion.h"
#include "online/ServerLinks.h"
#include "shell/SettingsKeys.h"
#include "support/GameFixture.h"
#include "support/Loopback.h"
#include "support/MisbehavingServer.h"
#include "support/WaitFor.h"

#include <chrono>
#include <gtest/gtest.h>
#include <optional>

namespace {

// How the server fails: none refuses every connection.
struct Fault {
    const char* name;
    std::optional<Misbehaviour> how;
};

void PrintTo(const Fault& fault, std::ostream* out)
{
    *out << fault.name;
}

// The game against a server that misbehaves: the frames go on while the
// requests hang, and when they fail nothing is shown or stored.
class NetworkFault : public GameFixture, public testing::WithParamInterface<Fault> {
protected:
    void SetUp() override
    {
        GameFixture::SetUp();
        address_ = uniqueLoopbackAddress();
        setServerHost(address_);
        auto client = std::make_unique<engine::CurlHttpClient>(
            [](std::function<void()> task) { engine::Director::instance().runOnMainThread(std::move(task)); });
        // Ends a transfer that gets no answer after 1.5 s, well inside the 15 s the test waits for
        // all requests to finish.
        client->setTransferTimeout(std::chrono::milliseconds(1500));
        engine::Director::instance().setHttpClient(std::move(client));
        // Stored as 0 so that the test, which reads it with a default of -1, notices both a
        // changed value and a missing one.
        settings().setInt(SettingsKey::adsRetry, 0);
    }
    void TearDown() override
    {
        GameFixture::TearDown();
        // The host is not part of the fixture, so it would carry over into later tests if it were
        // not reset.
        setServerHost({});
    }
    std::string address_;
};

TEST_P(NetworkFault, TheGameGoesOnShowsNothingAndStoresNothing)
{
    // Stays empty in the refused case, so nothing listens on the address. Otherwise the server
    // lives until the test ends and outlasts the requests.
    std::optional<MisbehavingServer> server;
    if (GetParam().how) {
        server.emplace(address_, *GetParam().how);
        ASSERT_TRUE(server->listening());
    }
    launch();
    board()->submitScore(30);
    auto& http = engine::Director::instance().httpClient();
    EXPECT_EQ(http.requestsInFlight(), 3) << "promotion, ads switch and player id";

    // Frames keep coming while the requests are out: none waits for the network.
    double startTime = engine::Director::instance().time();
    int frameCount = 0;
    waitFor(
        [&] {
            if (http.requestsInFlight() == 0)
                return true;
            frames(1);
            ++frameCount;
            return false;
        },
        std::chrono::seconds(15), std::chrono::milliseconds(2));
    EXPECT_EQ(http.requestsInFlight(), 0);
    // Each frame is worth 1/60 s, so 90 frames must move the clock by exactly 1.5 s.
    EXPECT_NEAR(engine::Director::instance().time() - startTime, frameCount / 60.0, 1e-6);
    frames(2);

    EXPECT_FALSE(board()->promotion()->isVisible());
    EXPECT_FALSE(board()->promotion()->imageReady);
    EXPECT_FALSE(settings().has(SettingsKey::uid));
    EXPECT_FALSE(settings().has(SettingsKey::ads));
    EXPECT_EQ(settings().getInt(SettingsKey::adsRetry, -1), 0);
    // rfind with position 0 can match only at the start of the name, so 0 means the prefix is
    // there.
    for (const auto& entry : std::filesystem::directory_iterator(dataDirectory()))
        EXPECT_NE(entry.path().filename().string().rfind("vemo_", 0), 0u) << entry.path();
}

INSTANTIATE_TEST_SUITE_P(Faults, NetworkFault,
    testing::Values(Fault { "Refused", std::nullopt }, Fault { "NeverAnswers", Misbehaviour::Silent },
        Fault { "CutOff", Misbehaviour::CutOff }, Fault { "ServerError", Misbehaviour::ServerError },
        Fault { "HugeBody", Misbehaviour::Huge }, Fault { "Trickles", Misbehaviour::Trickle }),
    [](const testing::TestParamInfo<Fault>& named) { return std::string(named.param.name); });

} // namespace
