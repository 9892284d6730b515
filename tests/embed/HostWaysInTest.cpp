// The host's own ways in through the C interface: its resource reader in
// place of the folder, its HTTP transport in place of the game's client,
// and its log sink in place of standard error, each with the misuses a host
// can make of it.
#include "embed/snake_tavrin.h"
#include "engine/Director.h"
#include "support/Loopback.h"
#include "support/TemporaryDirectory.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

// Both the config and the buffer in picture() are built from these two, so they agree: 360 x 640
// pixels of four bytes make 921,600 bytes. At the density 0.5 set in config() that is a display of
// 720 x 1280 points.
constexpr int width = 360;
constexpr int height = 640;

// Serves snake.bundle's files from memory, as a phone's packaged assets.
struct Assets {
    // While a resource is open the game holds a pointer into one of these vectors, and the handle
    // is the vector's own address. Entries may therefore be erased before create, but not between
    // an open and its close.
    std::map<std::string, std::vector<std::uint8_t>> files;
    // Names are noted before the lookup, so one that is then refused as missing or unreadable is
    // in the list too.
    std::vector<std::string> asked;
    // Goes up on a successful open and down on each close; a refused open leaves it alone. Zero at
    // the end of a test means that opens and closes balance.
    int open = 0;
    // A name it answers with an error, as a damaged package would.
    std::string unreadable;

    // Loads the files directly inside the bundle and keys them by bare file name, such as
    // "dot.png", which is the form the reader has to be asked for.
    Assets()
    {
        for (const auto& entry :
            std::filesystem::directory_iterator(std::string(SNAKE_TEST_RESOURCES) + "/snake.bundle")) {
            std::ifstream in(entry.path(), std::ios::binary);
            files[entry.path().filename().string()]
                = std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    }

    // The reader carries the address of this object as its context, so the Assets must stay where
    // it is while a game may still ask for resources.
    SnakeResourceReader reader()
    {
        SnakeResourceReader reader {};
        reader.size = sizeof reader;
        reader.context = this;
        // Without captures the lambda converts to the plain function pointer a C structure holds,
        // and its state comes in through the context. The casts give all the returns one type,
        // which the deduced return type needs.
        reader.open = [](void* context, const char* name, const uint8_t** bytes, size_t* count, void** handle) {
            auto* self = static_cast<Assets*>(context);
            self->asked.emplace_back(name);
            // Tested before the lookup, so a name can be in the map and still be answered with -1.
            // That keeps a damaged file distinct from a missing one.
            if (name == self->unreadable)
                return int32_t(-1);
            auto found = self->files.find(name);
            if (found == self->files.end())
                return int32_t(SNAKE_RESOURCE_MISSING);
            *bytes = found->second.data();
            *count = found->second.size();
            *handle = &found->second;
            ++self->open;
            return int32_t(SNAKE_OK);
        };
        reader.close = [](void* context, void* handle) {
            auto* self = static_cast<Assets*>(context);
            // A successful open hands out a vector's address, which is never null, so a null here
            // would be a close without an open.
            EXPECT_NE(handle, nullptr);
            --self->open;
        };
        return reader;
    }
};

// Holds its own copy of the method and URL, so a test can look at them long after the send
// callback has returned.
struct SentRequest {
    std::int64_t id;
    std::string method;
    std::string url;
    int32_t transferTimeout;
};

class HostWaysInTest : public testing::Test {
protected:
    // Fills in the transport and the sink, but connects neither: a game uses them once a test puts
    // their address into its config.
    void SetUp() override
    {
        ASSERT_FALSE(data_.path().empty());
        writable_ = data_.path().string();
        transport_.size = sizeof transport_;
        transport_.context = this;
        transport_.send = [](void* context, const SnakeHttpRequest* request) {
            auto* self = static_cast<HostWaysInTest*>(context);
            // The structure's size, as the game filled it in, must be the one this test was
            // compiled with, or the fields read below would not line up.
            EXPECT_EQ(request->size, sizeof(SnakeHttpRequest));
            self->sent_.push_back({ request->id, request->method, request->url, request->transferTimeoutMilliseconds });
        };
        transport_.cancel = [](void* context, int64_t id) {
            auto* self = static_cast<HostWaysInTest*>(context);
            self->cancelled_.push_back(id);
            // Answering from inside the game's own call is refused.
            if (self->game_)
                self->answerInsideCancel_ = snake_game_http_reply(self->game_, id, 200, nullptr, 0);
        };
        sink_.size = sizeof sink_;
        sink_.context = this;
        sink_.write = [](void* context, int32_t level, const char* line) {
            static_cast<HostWaysInTest*>(context)->lines_.emplace_back(level, line);
        };
    }

    void TearDown() override
    {
        // Tests that called destroy() left the pointer null, so no game is destroyed twice; a game
        // still running here must end without an error.
        if (game_) {
            EXPECT_EQ(snake_game_destroy(game_), SNAKE_OK) << snake_last_error();
        }
    }

    // The resource reader, transport and sink stay null, so each test adds just what it is about.
    // The strings are pointers into the fixture's members, which outlive the returned copies.
    SnakeGameConfig config()
    {
        SnakeGameConfig config {};
        config.size = sizeof config;
        config.resourceDirectory = SNAKE_TEST_RESOURCES;
        config.writableDirectory = writable_.c_str();
        config.widthPixels = width;
        config.heightPixels = height;
        config.density = 0.5f;
        config.layout = SNAKE_LAYOUT_STANDARD;
        config.serverHost = noServer_.c_str();
        return config;
    }

    // The parameter is a copy that ends with this call, so the tests rely on create having taken
    // what it needs from the config before it returns.
    void create(SnakeGameConfig config)
    {
        ASSERT_EQ(snake_game_create(&config, &game_), SNAKE_OK) << snake_last_error();
    }

    void destroy()
    {
        ASSERT_EQ(snake_game_destroy(game_), SNAKE_OK) << snake_last_error();
        game_ = nullptr;
    }

    // Rounds to the nearest frame: 0.5 s gives 30, and 1.0 / 60 gives one even if the product
    // falls just short of 1.
    void advance(double seconds)
    {
        for (int frame = 0; frame < static_cast<int>(seconds * 60 + 0.5); ++frame)
            ASSERT_EQ(snake_game_step(game_, 1.0 / 60), SNAKE_OK) << snake_last_error();
    }

    // Meant for one call per game. The buffer is new each time, and after a game's first render
    // only changes are copied, so a second call would return a picture with holes.
    std::vector<std::uint8_t> picture()
    {
        std::vector<std::uint8_t> pixels(std::size_t(width) * height * 4);
        int32_t changed = 0;
        EXPECT_EQ(snake_game_render(game_, pixels.data(), pixels.size(), 0, &changed, nullptr), SNAKE_OK)
            << snake_last_error();
        return pixels;
    }

    // Searches the lines of all levels since the test began, across every game it made, as the
    // list is not emptied in between.
    bool logged(const std::string& text) const
    {
        for (const auto& [level, line] : lines_) {
            if (line.find(text) != std::string::npos)
                return true;
        }
        return false;
    }

    TemporaryDirectory data_ { "snake-ways-in" };
    std::string writable_;
    std::string noServer_ = uniqueLoopbackAddress();
    SnakeGame* game_ = nullptr;
    SnakeHttpTransport transport_ {};
    SnakeLogSink sink_ {};
    std::vector<SentRequest> sent_;
    std::vector<std::int64_t> cancelled_;
    // Starts as success, so finding the refusal here later proves that the cancel callback ran and
    // tried to answer.
    int32_t answerInsideCancel_ = SNAKE_OK;
    std::vector<std::pair<int32_t, std::string>> lines_;
};

// Two games run the same 30 frames, one from the folder and one from memory. Their pictures can be
// compared byte for byte because both stop at the same frame.
TEST_F(HostWaysInTest, theHostsReaderAloneGivesThePictureTheFolderGives)
{
    create(config());
    advance(0.5);
    std::vector<std::uint8_t> fromFolder = picture();
    destroy();

    Assets assets;
    SnakeResourceReader reader = assets.reader();
    SnakeGameConfig hosted = config();
    // With no folder to fall back on, a resource the reader failed to give could not be filled in
    // unnoticed.
    hosted.resourceDirectory = nullptr;
    hosted.resources = &reader;
    create(hosted);
    advance(0.5);
    EXPECT_TRUE(picture() == fromFolder) << "the same pixels, byte for byte";
    // Without this, the loop below would pass even if the reader had never been asked.
    EXPECT_FALSE(assets.asked.empty());
    for (const std::string& name : assets.asked)
        EXPECT_TRUE(assets.files.count(name)) << name << " is no file of the bundle";
    EXPECT_EQ(assets.open, 0) << "every resource opened was closed";
}

// Covers two kinds of refusal: phone.png is missing and dot.png answers -1. The folder stays in
// the config, so both fall back to it, but just the second is worth a line in the log.
TEST_F(HostWaysInTest, aResourceTheReaderLacksOrCannotReadComesFromTheFolderAndTheLogSaysWhy)
{
    Assets assets;
    assets.files.erase("phone.png");
    assets.unreadable = "dot.png";
    SnakeResourceReader reader = assets.reader();
    create(config());
    advance(0.5);
    std::vector<std::uint8_t> fromFolder = picture();
    destroy();

    SnakeGameConfig hosted = config();
    hosted.resources = &reader;
    hosted.log = &sink_;
    create(hosted);
    advance(0.5);
    EXPECT_TRUE(picture() == fromFolder);
    EXPECT_TRUE(logged("the host's reader cannot read dot.png (status -1)"));
    EXPECT_FALSE(logged("phone.png")) << "a missing resource is no warning: the folder has it";
    EXPECT_EQ(assets.open, 0);
}

// A refused call from another thread serves as the probe, since it logs one line when a sink is
// attached. The thread is joined at once, so the list is not read while it may still be written.
TEST_F(HostWaysInTest, theLogSinkTakesTheLinesFromCreateToDestroyOnly)
{
    // A call from another thread is refused with a warning in the log.
    auto warnFromAnotherThread
        = [this] { std::thread([this] { EXPECT_EQ(snake_game_back(game_), SNAKE_ERROR_WRONG_THREAD); }).join(); };
    SnakeGameConfig withSink = config();
    withSink.log = &sink_;
    SnakeGameConfig plain = config();

    SnakeGameConfig failing = withSink;
    failing.resourceDirectory = "/nonexistent";
    SnakeGame* game = nullptr;
    ASSERT_EQ(snake_game_create(&failing, &game), SNAKE_ERROR_CANNOT_START);
    create(plain);
    // Counted after the failed create instead of taken as zero, because that create may itself
    // have written to the sink before it gave up.
    std::size_t afterFailure = lines_.size();
    warnFromAnotherThread();
    EXPECT_EQ(lines_.size(), afterFailure) << "a failed create keeps no sink";
    destroy();

    create(withSink);
    // The launch may log lines of its own, so the count starts after it, and the probe must then
    // add exactly one.
    std::size_t before = lines_.size();
    warnFromAnotherThread();
    ASSERT_EQ(lines_.size(), before + 1);
    EXPECT_EQ(lines_.back().first, SNAKE_LOG_WARNING);
    EXPECT_NE(lines_.back().second.find("snake_game_back: refused"), std::string::npos) << lines_.back().second;
    destroy();

    std::size_t atDestroy = lines_.size();
    create(plain);
    warnFromAnotherThread();
    EXPECT_EQ(lines_.size(), atDestroy) << "the sink is let go at destroy";
}

TEST_F(HostWaysInTest, theTransportCarriesTheGamesRequestsAndTheirAnswersArriveInTheNextFrame)
{
    SnakeGameConfig hosted = config();
    hosted.http = &transport_;
    create(hosted);
    // Fatal, because the first request is used by index below.
    ASSERT_FALSE(sent_.empty()) << "the board asks the game server at launch";
    auto& client = engine::Director::instance().httpClient();
    int inFlight = client.requestsInFlight();
    EXPECT_EQ(inFlight, static_cast<int>(sent_.size()));
    for (const SentRequest& request : sent_) {
        EXPECT_GT(request.id, 0);
        EXPECT_EQ(request.method, "GET");
        // Searching backwards from position 0 can match at the very start alone, so this tests
        // that the URL begins with the configured server.
        EXPECT_EQ(request.url.rfind("http://" + noServer_, 0), 0u) << request.url;
        EXPECT_EQ(request.transferTimeout, 60'000);
    }
    const std::string body = "{}";
    // An error status such as 503 is still an answer from the server, so the call succeeds; a
    // request that got no answer goes through snake_game_http_fail instead.
    ASSERT_EQ(
        snake_game_http_reply(game_, sent_[0].id, 503, reinterpret_cast<const uint8_t*>(body.data()), body.size()),
        SNAKE_OK)
        << snake_last_error();
    EXPECT_EQ(client.requestsInFlight(), inFlight) << "taken, but delivered only during a frame";
    advance(1.0 / 60);
    // The list is counted again, so a request the game might send during that frame is allowed
    // for; with none sent, this is one fewer than before.
    EXPECT_EQ(client.requestsInFlight(), static_cast<int>(sent_.size()) - 1);
    EXPECT_EQ(snake_game_http_fail(game_, sent_[0].id, "late"), SNAKE_ERROR_UNKNOWN_REQUEST);
    EXPECT_NE(std::string(snake_last_error()).find("answered already"), std::string::npos) << snake_last_error();
}

TEST_F(HostWaysInTest, everyMisuseOfTheTransportIsAClearErrorAndTheTimeOutStillHolds)
{
    SnakeGameConfig hosted = config();
    hosted.http = &transport_;
    create(hosted);
    ASSERT_GE(sent_.size(), 1u);
    // Copied out, since the list may grow and move its elements while the frames below run.
    std::int64_t first = sent_[0].id;
    std::uint8_t byte = 0;
    int32_t fromAnotherThread = SNAKE_OK;

    // Each refused, and the request still waits.
    struct Case {
        const char* what;
        std::function<int32_t()> call;
        int32_t expected;
        const char* message;
    };
    // Each case is stored as a function and run in the loop, so the last error can be read right
    // after the call that set it.
    const Case cases[] = {
        { "an id never handed out", [&] { return snake_game_http_reply(game_, 987654, 200, nullptr, 0); },
            SNAKE_ERROR_UNKNOWN_REQUEST, "no request 987654 was handed out" },
        { "a failure of an id never handed out", [&] { return snake_game_http_fail(game_, -3, nullptr); },
            SNAKE_ERROR_UNKNOWN_REQUEST, "no request -3 was handed out" },
        { "no status", [&] { return snake_game_http_reply(game_, first, 42, nullptr, 0); }, SNAKE_ERROR_ARGUMENT,
            "the status 42 is no HTTP status" },
        { "a null body with bytes", [&] { return snake_game_http_reply(game_, first, 200, nullptr, 5); },
            SNAKE_ERROR_ARGUMENT, "a null body of 5 bytes" },
        { "no game", [&] { return snake_game_http_reply(nullptr, first, 200, &byte, 1); }, SNAKE_ERROR_NO_GAME,
            "no game" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.call(), c.expected) << c.what;
        EXPECT_NE(std::string(snake_last_error()).find(c.message), std::string::npos)
            << c.what << ": " << snake_last_error();
    }
    std::thread([&] { fromAnotherThread = snake_game_http_reply(game_, first, 200, nullptr, 0); }).join();
    EXPECT_EQ(fromAnotherThread, SNAKE_ERROR_WRONG_THREAD);
    // None of the refused answers used up a request: as many are waiting as were sent.
    EXPECT_EQ(engine::Director::instance().httpClient().requestsInFlight(), static_cast<int>(sent_.size()));

    // Never answered: each request fails once its minute has passed, the
    // host is told to cancel it, and an answer then is refused.
    advance(59);
    EXPECT_TRUE(cancelled_.empty());
    // The 59 seconds before make 3,540 frames, just inside the 60,000 ms limit; these 90 more
    // bring the total to 60.5 seconds, past it.
    advance(1.5);
    for (const SentRequest& request : sent_)
        EXPECT_NE(std::find(cancelled_.begin(), cancelled_.end(), request.id), cancelled_.end())
            << "request " << request.id;
    EXPECT_EQ(answerInsideCancel_, SNAKE_ERROR_REENTERED) << "an answer from inside the game's call is refused";
    EXPECT_EQ(snake_game_http_reply(game_, first, 200, nullptr, 0), SNAKE_ERROR_UNKNOWN_REQUEST);
    EXPECT_NE(std::string(snake_last_error()).find("given up"), std::string::npos) << snake_last_error();
}

TEST_F(HostWaysInTest, aGameWithoutATransportRefusesAnswersAndOlderOrBadStructuresAreJudgedBySize)
{
    SnakeGameConfig older = config();
    // The size ends where the resources field begins, as in a host built before the three fields
    // existed. They are then given the config's own address, which is not null but points to no
    // such structure, so using one would go wrong.
    older.size = offsetof(SnakeGameConfig, resources);
    // What lies past an older host's structure is never read.
    older.resources = reinterpret_cast<const SnakeResourceReader*>(&older);
    older.http = reinterpret_cast<const SnakeHttpTransport*>(&older);
    older.log = reinterpret_cast<const SnakeLogSink*>(&older);
    create(older);
    EXPECT_EQ(snake_game_http_reply(game_, 1, 200, nullptr, 0), SNAKE_ERROR_ARGUMENT);
    EXPECT_NE(std::string(snake_last_error()).find("without an HTTP transport"), std::string::npos);
    destroy();

    SnakeResourceReader shortReader {};
    shortReader.size = 4;
    // A copy with the right size and a null send, so the missing function is the one thing to
    // complain of.
    SnakeHttpTransport noSend = transport_;
    noSend.send = nullptr;
    SnakeLogSink shortSink = sink_;
    shortSink.size = 8;
    struct Case {
        const char* what;
        SnakeGameConfig config;
        const char* message;
    };
    SnakeGameConfig noFolderNoReader = config();
    noFolderNoReader.resourceDirectory = "";
    SnakeGameConfig badReader = config();
    badReader.resources = &shortReader;
    SnakeGameConfig badTransport = config();
    badTransport.http = &noSend;
    SnakeGameConfig badSink = config();
    badSink.log = &shortSink;
    // The configs point to the short reader, the transport and the sink above, so those must live
    // until the loop is done.
    const Case cases[] = {
        { "no folder and no reader", noFolderNoReader, "no resource directory and no resource reader" },
        { "a short reader", badReader, "resources.size is 4" },
        { "a transport without send", badTransport, "send must not be null" },
        { "a short sink", badSink, "log.size is 8" },
    };
    for (const Case& c : cases) {
        SnakeGame* game = nullptr;
        EXPECT_EQ(snake_game_create(&c.config, &game), SNAKE_ERROR_ARGUMENT) << c.what;
        EXPECT_EQ(game, nullptr);
        EXPECT_NE(std::string(snake_last_error()).find(c.message), std::string::npos)
            << c.what << ": " << snake_last_error();
    }
}

} // namespace
