// The game's resend of a replay told to try later, through the headless
// driver across launches: a first run meets a busy server that takes the
// score but asks for the replay again later; the next launch, on the real
// game server, sends it again after its wait and the server verifies it;
// the launch after that has nothing left to send.
#include "support/DriverRun.h"
#include "support/Loopback.h"
#include "support/TestServer.h"

#include <atomic>
#include <filesystem>
#include <gtest/gtest.h>
#include <httplib.h>
#include <rapidjson/document.h>
#include <thread>

namespace {

rapidjson::Document parse(const std::string& line)
{
    rapidjson::Document document;
    document.Parse(line.c_str());
    return document;
}

std::vector<std::string> urlsOf(const rapidjson::Value& dump)
{
    std::vector<std::string> urls;
    for (const auto& request : dump["http"].GetArray())
        urls.push_back(request["url"].GetString());
    return urls;
}

bool has(const std::vector<std::string>& urls, const std::string& url)
{
    return std::find(urls.begin(), urls.end(), url) != urls.end();
}

std::size_t keptReplays(const std::filesystem::path& folder)
{
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        count += entry.path().extension() == ".strq" ? 1 : 0;
    return count;
}

// A server that takes every score and asks for every replay again later.
class BusyServer {
public:
    BusyServer()
        : address_(uniqueLoopbackAddress())
    {
        server_.Get("/update", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("{\"ec\":0}", "application/json");
        });
        server_.Post("/replay", [this](const httplib::Request&, httplib::Response& response) {
            ++replays_;
            response.status = 503;
            response.set_header("Retry-After", "2");
            response.set_content("{\"ec\":1,\"reason\":\"try later\"}", "application/json");
        });
        bound_ = server_.bind_to_port(address_, 7777);
        if (bound_)
            thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~BusyServer()
    {
        server_.stop();
        if (thread_.joinable())
            thread_.join();
    }
    bool bound() const { return bound_; }
    const std::string& address() const { return address_; }
    int replays() const { return replays_; }

private:
    std::string address_;
    httplib::Server server_;
    std::thread thread_;
    bool bound_ = false;
    std::atomic<int> replays_ = 0;
};

} // namespace

TEST(ReplayResendEndToEnd, AReplayToldToTryLaterIsVerifiedAtTheNextLaunch)
{
    TestServer real;
    ASSERT_TRUE(real.running());
    httplib::Client client(real.address(), 7777);
    auto issued = client.Get("/getid");
    ASSERT_TRUE(issued);
    auto id = parse(issued->body);
    ASSERT_TRUE(id.IsObject() && id.HasMember("_id"));
    std::string uid = id["_id"].GetString();

    TemporaryDirectory data("snake-data");
    auto run = [&](const std::string& host, const std::string& script) {
        AppOptions options;
        options.headless = true;
        options.serverHost = host;
        options.dataDirectory = data.path().string();
        return runDriverScript(script, options);
    };

    // The game dies in the box's wall within the 20 s.
    {
        BusyServer busy;
        ASSERT_TRUE(busy.bound());
        auto first = run(busy.address(),
            "set ads bool true\nset uid string " + uid
                + "\nset level int 8\nset gametype int 1\nlaunch\npress -5\nadvance 20\nwait-http\nwait-http\ndump\n");
        ASSERT_EQ(first.status, 0) << first.errors;
        ASSERT_FALSE(first.lines.empty());
        EXPECT_TRUE(has(urlsOf(parse(first.lines.back())), "http://" + busy.address() + ":7777/replay?_id=" + uid));
        EXPECT_EQ(busy.replays(), 1);
    }
    EXPECT_EQ(keptReplays(data.path()), 1u);

    std::string replayUrl = "http://" + real.address() + ":7777/replay?_id=" + uid;
    auto second = run(real.address(), "launch\nadvance 25\ndump\nadvance 10\nwait-http\ndump\n");
    ASSERT_EQ(second.status, 0) << second.errors;
    ASSERT_EQ(second.lines.size(), 2u);
    EXPECT_FALSE(has(urlsOf(parse(second.lines[0])), replayUrl)) << "not before its wait";
    EXPECT_TRUE(has(urlsOf(parse(second.lines[1])), replayUrl));
    auto verifiedRead = real.store().verifiedLeaderboard(100);
    ASSERT_EQ(verifiedRead.outcome, server::StoreOutcome::Done);
    server::Leaderboard verified = std::move(verifiedRead.value);
    EXPECT_EQ(verified.players, 1);
    EXPECT_EQ(keptReplays(data.path()), 0u);

    auto third = run(real.address(), "launch\nadvance 100\nwait-http\ndump\n");
    ASSERT_EQ(third.status, 0) << third.errors;
    for (const std::string& line : third.lines)
        EXPECT_FALSE(has(urlsOf(parse(line)), replayUrl));
}
