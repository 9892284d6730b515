// The whole online side through the headless driver against the real game
// server on a loopback address of the test's own.
#include "engine/Image.h"
#include "online/CrossPromotion.h"
#include "support/DriverRun.h"
#include "support/TestServer.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <rapidjson/document.h>
#include <sys/wait.h>

namespace {

// Text that is not JSON leaves a null document rather than failing here; the relative directory
// test checks IsObject for that reason.
rapidjson::Document parse(const std::string& line)
{
    rapidjson::Document document;
    document.Parse(line.c_str());
    return document;
}

// A file that cannot be opened reads as an empty string.
std::string readText(const std::filesystem::path& path)
{
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

std::vector<std::string> urlsOf(const rapidjson::Value& dump)
{
    std::vector<std::string> urls;
    for (const auto& request : dump["http"].GetArray())
        urls.push_back(request["url"].GetString());
    return urls;
}

class OnlineEndToEnd : public testing::Test {
protected:
    void SetUp() override
    {
        engine::Image invite;
        invite.width = 400;
        invite.height = 300;
        invite.pixels.assign(400 * 300 * 4, 120);
        ASSERT_TRUE(engine::saveImageAsPng(invite, (promo_.path() / "invite.png").string()));
        server::ServerOptions options;
        options.promoDirectory = promo_.path().string();
        options.promoImage = "invite.png";
        options.promoUrl = "http://127.0.0.1:7777/";
        server_ = std::make_unique<TestServer>(options);
        ASSERT_TRUE(server_->running());
    }

    // Each run gets the same data directory and server, so settings and the saved image carry over
    // from one run to the next within a test.
    DriverRun run(const std::string& script)
    {
        AppOptions options;
        options.headless = true;
        options.serverHost = server_->address();
        options.dataDirectory = data_.path().string();
        return runDriverScript(script, options);
    }

    TemporaryDirectory promo_ { "snake-promo" };
    TemporaryDirectory data_ { "snake-data" };
    // Declared last and so destroyed first: the server goes before the directory it was given to
    // serve from.
    std::unique_ptr<TestServer> server_;
};

TEST_F(OnlineEndToEnd, ThePromotionShowsTheScoreReachesTheServerAndTheImageIsCached)
{
    // On a screen of 720 x 1280 the centred box has its left edge at (720 - 576) / 2 = 72 and its
    // lower edge at (1280 - 432) / 2 = 424, so the second tap hits the close button, while 360 700
    // lies inside the picture. The launch waits twice because the image can be asked for only once
    // the offer has named it.
    const std::string& host = server_->address();
    // Shown 576 x 432 in the middle: the close button sits at its lower-left corner.
    auto first = run(R"(set ads_retry int 0
set level int 8
set gametype int 1
launch
wait-http
wait-http
dump
tap 360 700
dump
tap 72 424
press -5
advance 20
wait-http
wait-http
dump
)");
    ASSERT_EQ(first.status, 0) << first.errors;
    ASSERT_EQ(first.lines.size(), 3u);
    auto shown = parse(first.lines[0]);
    std::string image = "http://" + host + ":8989/promo/invite.png";
    EXPECT_EQ(urlsOf(shown),
        (std::vector<std::string> { "http://" + host + ":8989/ads?gameId=1&platform=android&",
            "http://" + host + ":6789/getAds?appid=0&platform=0&", image }));
    // The download is tagged with the file name derived from its address, the name under which the
    // next launch can find it.
    EXPECT_STREQ(shown["http"][2]["tag"].GetString(), CrossPromotion::cacheFileName(image).c_str());
    EXPECT_TRUE(shown["overlay"]["visible"].GetBool());
    EXPECT_TRUE(shown["overlay"]["imageReady"].GetBool());
    EXPECT_FALSE(shown["settings"].HasMember("ads")) << "the switch answers 0";

    auto touched = parse(first.lines[1]);
    // One host call is listed, as its name followed by its arguments.
    ASSERT_EQ(touched["host"].Size(), 1u);
    EXPECT_STREQ(touched["host"][0][0].GetString(), "showUrl");
    EXPECT_STREQ(touched["host"][0][1].GetString(), "http://127.0.0.1:7777/");
    EXPECT_EQ(touched["settings"]["ads_retry"].GetInt(), 1);

    auto ended = parse(first.lines[2]);
    EXPECT_FALSE(ended["overlay"]["visible"].GetBool());
    EXPECT_STREQ(ended["screen"].GetString(), "menu");
    ASSERT_TRUE(ended["settings"].HasMember("uid"));
    std::string uid = ended["settings"]["uid"].GetString();
    // A dump lists the requests made since the one before: the three of the launch are not
    // repeated here.
    auto urls = urlsOf(ended);
    // The game died in the box's wall: its replay follows the update.
    ASSERT_EQ(urls.size(), 3u);
    EXPECT_EQ(urls[0], "http://" + host + ":7777/getid?");
    // Only the start is compared, since the score that follows is not fixed by the test. The id
    // comes first in the list because both later requests carry it.
    EXPECT_EQ(urls[1].rfind("http://" + host + ":7777/update?_id=" + uid + "&best_score=", 0), 0u) << urls[1];
    EXPECT_EQ(urls[2], "http://" + host + ":7777/replay?_id=" + uid);
    auto boardRead = server_->store().leaderboard(100);
    ASSERT_EQ(boardRead.outcome, server::StoreOutcome::Done);
    server::Leaderboard board = std::move(boardRead.value);
    EXPECT_EQ(board.players, 1);
    ASSERT_EQ(board.top.size(), 1u);
    EXPECT_EQ(board.top[0].games, 1);
    // The game's own recording of it, played again by the server, holds.
    auto verifiedRead = server_->store().verifiedLeaderboard(100);
    ASSERT_EQ(verifiedRead.outcome, server::StoreOutcome::Done);
    server::Leaderboard verified = std::move(verifiedRead.value);
    EXPECT_EQ(verified.players, 1);
    ASSERT_EQ(verified.top.size(), 1u);
    // The score the game reported and the one the server reached by replaying must agree, whatever
    // the number is.
    EXPECT_EQ(verified.top[0].best, board.top[0].best);

    // Next launch, with the counter set back to 0: the offer names the same
    // image, which is in the data directory now.
    auto second = run("set ads_retry int 0\nlaunch\nwait-http\ndump\n");
    ASSERT_EQ(second.status, 0) << second.errors;
    auto cached = parse(second.lines[0]);
    EXPECT_EQ(urlsOf(cached),
        (std::vector<std::string> { "http://" + host + ":8989/ads?gameId=1&platform=android&",
            "http://" + host + ":6789/getAds?appid=0&platform=0&" }))
        << "the cached image is shown without a download";
    EXPECT_TRUE(cached["overlay"]["visible"].GetBool());
    EXPECT_TRUE(cached["overlay"]["imageReady"].GetBool()) << "a cached image is ready as a downloaded one is";
}

// A data directory named relative to where the game was started: the image
// the first launch saved there is shown by the next one.
TEST_F(OnlineEndToEnd, ARelativeDataDirectoryKeepsThePromotionImage)
{
    // The relative path has to be resolved by a real process with its own working directory. The
    // cd happens in the shell that starts it, so the test's own directory does not change.
    TemporaryDirectory work("snake-relative");
    std::ofstream(work.path() / "launch.script") << "set ads_retry int 0\nlaunch\nwait-http\nwait-http\ndump\n";
    auto launchFromThere = [&] {
        std::string command = "cd '" + work.path().string()
            + "' && '" SNAKE_BINARY "' --headless --data-dir p --server " + server_->address()
            + " --script launch.script > out.txt 2> err.txt";
        int status = std::system(command.c_str());
        // std::system returns a wait status, not an exit code, so it is unpacked first. EXPECT is
        // used because ASSERT cannot return from a lambda that yields a value.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readText(work.path() / "err.txt");
        return parse(readText(work.path() / "out.txt"));
    };
    auto first = launchFromThere();
    // Stops the test before a member is looked up in a null document, and shows what the game
    // printed as errors.
    ASSERT_TRUE(first.IsObject()) << readText(work.path() / "err.txt");
    EXPECT_EQ(first["http"].Size(), 3u) << "the offer, the switch and the image";
    EXPECT_TRUE(first["overlay"]["visible"].GetBool()) << readText(work.path() / "err.txt");
    auto second = launchFromThere();
    ASSERT_TRUE(second.IsObject()) << readText(work.path() / "err.txt");
    // One request fewer than the first launch: the script sets the counter to 0 again, so the
    // offer still shows, with the image from the directory p.
    EXPECT_EQ(second["http"].Size(), 2u) << "no download";
    EXPECT_TRUE(second["overlay"]["visible"].GetBool()) << readText(work.path() / "err.txt");
}

} // namespace
