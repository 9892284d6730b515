// The web game's files as the server sends them: their types, the gzip copy
// to a browser that takes it, 304 for a tag the browser has, and nothing
// outside the game's own files.
#include "server/WebGame.h"

#include "support/TemporaryDirectory.h"

#include <fstream>
#include <gtest/gtest.h>

using server::HttpReply;
using server::WebGame;

namespace {

class WebGameTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The 200 extra bytes make index.html (223 bytes) larger than its gzip copy "small" (5
        // bytes), so that copy is worth sending.
        for (const char* name : { "index.html", "snake-web.js", "snake-tavrin.js", "snake-tavrin.wasm" })
            write(name, std::string("the bytes of ") + name + std::string(200, 'x'));
        write("snake-tavrin.data", "bundle");
        write("index.html.gz", "small");
        // Larger than its file: not worth sending.
        write("snake-tavrin.data.gz", "a gzip copy larger than the file");
        write("secret.txt", "not the game's");
    }
    // The temporary stream closes at the end of the statement, so the bytes are written out before
    // a load that follows. Writing a name again replaces its content.
    void write(const std::string& name, const std::string& bytes) { std::ofstream(folder_.path() / name) << bytes; }
    WebGame loaded()
    {
        engine::Result<WebGame> game = WebGame::load(folder_.path().string());
        EXPECT_TRUE(game) << game.error();
        // After a failed load the test goes on with an empty game, as an error has no value to
        // move from.
        return game ? std::move(*game) : WebGame();
    }
    TemporaryDirectory folder_ { "snake-web-game" };
};

// Cuts one value out of the reply's headers, a single string of "Name: value" lines ended by CRLF.
// An absent header gives an empty string, which the table of cases uses to mean no
// Content-Encoding.
std::string header(const HttpReply& reply, const std::string& name)
{
    auto at = reply.extraHeaders.find(name + ": ");
    if (at == std::string::npos)
        return {};
    auto start = at + name.size() + 2;
    // If no CRLF follows the value, find gives npos and the count still reaches past the end, so
    // the rest of the string is taken.
    return reply.extraHeaders.substr(start, reply.extraHeaders.find("\r\n", start) - start);
}

TEST_F(WebGameTest, EachFileGoesWithItsTypeItsTagAndGzipWhereTakenAndSmaller)
{
    WebGame game = loaded();
    struct Case {
        const char* path;
        bool gzip;
        int status;
        const char* type;
        const char* encoding;
    };
    // The .data request takes gzip but expects no encoding, as its copy has 32 bytes against the
    // file's 6. secret.txt is in the folder and still gets 404: being there is not enough to be
    // served.
    const Case cases[] = {
        { "/play/", true, 200, "text/html; charset=utf-8", "gzip" },
        { "/play/index.html", false, 200, "text/html; charset=utf-8", "" },
        { "/play/snake-tavrin.wasm", true, 200, "application/wasm", "" },
        { "/play/snake-tavrin.js", false, 200, "text/javascript; charset=utf-8", "" },
        { "/play/snake-tavrin.data", true, 200, "application/octet-stream", "" },
        { "/play/secret.txt", true, 404, "text/plain; charset=utf-8", "" },
        { "/play/../server.db", true, 404, "text/plain; charset=utf-8", "" },
        { "/play/sub/index.html", true, 404, "text/plain; charset=utf-8", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        HttpReply reply = game.reply(c.path, c.gzip, "");
        EXPECT_EQ(reply.status, c.status);
        EXPECT_STREQ(reply.contentType, c.type);
        EXPECT_EQ(header(reply, "Content-Encoding"), c.encoding);
        if (c.status == 200) {
            EXPECT_EQ(header(reply, "Cache-Control"), "no-cache");
            // True on both sides or false on both: the body is the gzip copy exactly when the
            // header says so.
            EXPECT_EQ(reply.body == "small", std::string(c.encoding) == "gzip");
        }
    }
    HttpReply bare = game.reply("/play", true, "");
    EXPECT_EQ(bare.status, 308);
    EXPECT_EQ(header(bare, "Location"), "/play/");
}

TEST_F(WebGameTest, ATagTheBrowserHasIsNotModifiedAndAChangedFileGetsANewOne)
{
    WebGame game = loaded();
    std::string tag = header(game.reply("/play/snake-tavrin.wasm", false, ""), "ETag");
    ASSERT_FALSE(tag.empty());
    // The W/ prefix marks a weak tag, which must still match the tag as it was sent.
    HttpReply again = game.reply("/play/snake-tavrin.wasm", false, "W/" + tag);
    EXPECT_EQ(again.status, 304);
    EXPECT_TRUE(again.body.empty());
    EXPECT_EQ(game.reply("/play/snake-tavrin.wasm", false, "\"0000000000000000\"").status, 200);

    write("snake-tavrin.wasm", "a newer build");
    EXPECT_NE(header(loaded().reply("/play/snake-tavrin.wasm", false, ""), "ETag"), tag);
}

TEST_F(WebGameTest, AFolderWithoutTheGameIsAnErrorAtStartAndNoFolderServesNothing)
{
    std::filesystem::remove(folder_.path() / "snake-tavrin.wasm");
    engine::Result<WebGame> game = WebGame::load(folder_.path().string());
    ASSERT_FALSE(game);
    EXPECT_NE(game.error().find("snake-tavrin.wasm"), std::string::npos) << game.error();
    // A default-constructed game has no files, so even the start page is a 404, and its body names
    // the option that sets the folder.
    HttpReply none = WebGame().reply("/play/", true, "");
    EXPECT_EQ(none.status, 404);
    EXPECT_NE(none.body.find("--play-dir"), std::string::npos);
}

TEST(WebGameAcceptEncoding, GzipIsTakenUnlessRefused)
{
    // A weight of zero refuses gzip whether written "0" or "0.000", and through the wildcard too.
    // Names match in any case, and x-gzip counts as gzip.
    const std::pair<const char*, bool> cases[] = {
        { "gzip, deflate, br", true },
        { "br;q=1.0, GZIP;q=0.5", true },
        { "deflate, br", false },
        { "", false },
        { "gzip;q=0", false },
        { "gzip; q=0.000", false },
        { "*", true },
        { "*;q=0", false },
        { "x-gzip", true },
    };
    for (const auto& [value, taken] : cases)
        EXPECT_EQ(server::acceptsGzip(value), taken) << value;
}

TEST(WebGamePaths, OnlyPlayAndWhatIsUnderItIsTheGames)
{
    EXPECT_TRUE(WebGame::owns("/play"));
    EXPECT_TRUE(WebGame::owns("/play/"));
    EXPECT_TRUE(WebGame::owns("/play/index.html"));
    // Begins with the same five characters as /play, so a bare prefix check would wrongly claim
    // it.
    EXPECT_FALSE(WebGame::owns("/player"));
    EXPECT_FALSE(WebGame::owns("/"));
}

} // namespace
