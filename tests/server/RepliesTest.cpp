// The replies a game and a browser get, compared with the ones recorded in
// tests/server/replies.golden: the status, the type and the body of every
// endpoint's answers, good and bad, byte for byte. What changes from run to
// run (ids, times, the test's address) is replaced by a placeholder first.
// SNAKE_RECORD_REPLIES=1 writes the file again from the running server.
#include "server/RawHttp.h"
#include "server/ServerFixture.h"
#include "support/RulesRecorder.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>

namespace {

// One step of the script. `recorded` turns it into bytes: a "METHOD TARGET" gets its version,
// headers and blank line added there, while a raw request goes out untouched.
struct Exchange {
    int port;
    std::string request; // "METHOD TARGET", or the raw bytes when it ends in "\r\n\r\n"
    std::string body {}; // sent with its length, and recorded by its length alone
};

// Works on a whole record, request line included, since the ids of the run stand in the targets as
// well as in the replies. So `"time":1234` becomes `"time":TIME`, and a number, a dash and 32 hex
// digits become ID.
std::string normalised(std::string text, const std::string& address)
{
    text = std::regex_replace(text, std::regex("[0-9]+-[0-9a-f]{32}"), "ID");
    text = std::regex_replace(text, std::regex("\"time\":[0-9]+"), "\"time\":TIME");
    text = std::regex_replace(text, std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}"), "TIME");
    std::string::size_type at;
    // Each search starts again from the front, which ends only because "ADDRESS" does not contain
    // the address it replaces. The address must not be empty: an empty one is found at 0 every
    // time.
    while ((at = text.find(address)) != std::string::npos)
        text.replace(at, address.size(), "ADDRESS");
    return text;
}

// Sends one exchange on a connection of its own and returns its record: a "> " line with port and
// request, a "< " line with status and type, then the body. A status of 0 means no complete status
// line came back.
std::string recorded(const std::string& address, const Exchange& exchanged)
{
    std::string bytes = exchanged.request;
    // "GARBAGE\r\n\r\n" is raw, "GET /noop" is not. The size is checked first because `size() - 4`
    // would wrap round on a shorter string and make `compare` throw.
    bool raw = bytes.size() >= 4 && bytes.compare(bytes.size() - 4, 4, "\r\n\r\n") == 0;
    // "Connection: close" matters to `readReply`: a reply without a Content-Length ends for it
    // only when the server closes, or else when its time limit runs out.
    if (!raw && !exchanged.body.empty())
        bytes += " HTTP/1.1\r\nHost: " + address + "\r\nContent-Length: " + std::to_string(exchanged.body.size())
            + "\r\nConnection: close\r\n\r\n" + exchanged.body;
    else if (!raw)
        bytes += " HTTP/1.1\r\nHost: " + address + "\r\nConnection: close\r\n\r\n";
    // A reply to HEAD may state a length yet carry no body, so `readReply` has to be told not to
    // wait for one.
    bool head = bytes.rfind("HEAD ", 0) == 0;
    RawReply reply = exchange(address, exchanged.port, bytes, head);
    std::ostringstream out;
    // A raw request has its line ends written out as \r\n, which keeps it on the single "> " line
    // that the comparison below looks for. The length is recorded for HEAD alone, where no body
    // shows it.
    out << "> " << exchanged.port << " "
        << (raw ? std::regex_replace(bytes, std::regex("\r\n"), "\\r\\n") : exchanged.request)
        << (exchanged.body.empty() ? "" : " with a body of " + std::to_string(exchanged.body.size()) + " bytes")
        << "\n< " << reply.status << " " << (reply.headers.count("content-type") ? reply.headers["content-type"] : "-")
        << " " << (head && reply.headers.count("content-length") ? reply.headers["content-length"] : "") << "\n"
        << reply.body << "\n";
    return normalised(out.str(), address);
}

TEST(ServerReplies, StayByteForByteAsRecorded)
{
    TemporaryDirectory promo("snake-promo");
    // The stream is a temporary, so the file is written and closed before the server starts.
    std::ofstream(promo.path() / "invite.png", std::ios::binary) << "\x89PNG fake image bytes";
    server::ServerOptions options;
    options.promoDirectory = promo.path().string();
    options.promoImage = "invite.png";
    // Quotes, ampersand and backslash have a meaning in HTML or JSON, so any reply that carries
    // this URL also records how it was escaped.
    options.promoUrl = "https://example.org/play?a=\"b\"&c=\\d";
    options.adsShow = 1;
    TestServer server(options);
    ASSERT_TRUE(server.running());
    std::string id = newId(server.address());
    ASSERT_FALSE(id.empty());
    std::string other = newId(server.address());
    // Keeps the number of a real id and changes only the part after the dash. It still has the
    // shape of an id, so it too is recorded as ID.
    std::string stranger = id.substr(0, id.find('-')) + "-" + std::string(32, '0');
    replay::Replay verifiedGame = recordGameOnRules({ .level = 6, .gameType = 2 }, SNAKE_VERSION);
    replay::Replay levelNine = recordGameOnRules({ .level = 9, .seekingFrames = 600 }, SNAKE_VERSION);

    // The order is part of the test: all of these go to one server, and the boards are asked for
    // again after scores and replays have been sent. A step added or moved can change the replies
    // after it. 2147483648 is one more than a signed 32-bit integer holds.
    std::vector<Exchange> exchanges {
        { 7777, "GET /leaderboard" },
        { 7777, "GET /" },
        { 7777, "GET /noop" },
        { 7777, "GET /update?_id=" + id + "&best_score=120&" },
        { 7777, "GET /leaderboard" },
        { 7777, "GET /" },
        { 7777, "GET /update?_id=" + other + "&best_score=99999999&" },
        { 7777, "GET /update?best_score=300&_id=" + id },
        { 7777, "GET /update?_id=" + id + "&best_score=5" },
        { 7777, "GET /leaderboard" },
        { 7777, "GET /" },
        { 7777, "GET /update" },
        { 7777, "GET /update?_id=" + id },
        { 7777, "GET /update?_id=" + stranger + "&best_score=5&" },
        { 7777, "GET /update?_id=" + id + "&best_score=-1&" },
        { 7777, "GET /update?_id=" + id + "&best_score=2147483648&" },
        { 7777, "GET /update?_id=" + id + "&best_score=5&pad=" + std::string(1100, 'x') },
        { 7777, "GET /getid?" + std::string(2000, 'a') },
        { 7777, "GET /nothing" },
        { 7777, "GET /getAds" },
        { 7777, "HEAD /noop" },
        { 7777, "HEAD /leaderboard" },
        { 7777, "GARBAGE\r\n\r\n" },
        { 6789, "GET /getAds?appid=0&platform=0&" },
        { 6789, "GET /getAds" },
        { 6789, "GET /getid" },
        { 8989, "GET /ads?gameId=1&platform=android&" },
        { 8989, "GET /promo/invite.png" },
        { 8989, "GET /promo/missing.png" },
        { 8989, "GET /promo/..%2Fserver.db" },
        { 8989, "GET /promo/" },
        { 7777, "POST /replay?_id=" + id },
        { 7777, "POST /replay?_id=" + stranger },
        { 7777, "POST /replay" },
        { 7777, "GET /replay?_id=" + id },
        { 7777, "POST /update?_id=" + id + "&best_score=5" },
        { 7777, "GET /replay/1" },
        { 7777, "GET /replay/01" },
        { 7777, "GET /replay/x" },
        { 8989, "POST /replay?_id=" + id },
        // A verified game, a game no menu starts, and the boards with both.
        { 7777, "POST /replay?_id=" + id, replay::encode(verifiedGame) },
        { 7777, "POST /replay?_id=" + id, replay::encode(levelNine) },
        { 7777, "POST /replay?_id=" + other, replay::encode(verifiedGame) },
        { 7777, "GET /leaderboard" },
        { 7777, "GET /" },
    };
    std::string replies;
    for (const Exchange& exchanged : exchanges)
        replies += recorded(server.address(), exchanged);

    // The mixed board of a server whose clients send no replays.
    server::ServerOptions mixedOptions;
    mixedOptions.mixedBoard = true;
    // The first server is still running and the ports are the same, so the address alone decides
    // which of the two answers.
    TestServer mixed(mixedOptions);
    ASSERT_TRUE(mixed.running());
    std::string player = newId(mixed.address());
    std::string claimer = newId(mixed.address());
    // Starts with neither "> " nor "< ", so it is compared like any other line but is not taken
    // for an exchange.
    replies += "# with --mixed-board\n";
    for (const Exchange& exchanged : std::vector<Exchange> {
             { 7777, "GET /update?_id=" + claimer + "&best_score=99999999&" },
             { 7777, "POST /replay?_id=" + player, replay::encode(verifiedGame) },
             { 7777, "GET /leaderboard" },
             { 7777, "GET /" },
         })
        replies += recorded(mixed.address(), exchanged);

    std::string golden = std::string(SNAKE_SOURCE_DIR) + "/tests/server/replies.golden";
    // Setting the variable is enough, whatever its value, even 0. The skip leaves the test here,
    // so a recording run compares nothing.
    if (std::getenv("SNAKE_RECORD_REPLIES")) {
        std::ofstream(golden, std::ios::binary) << replies;
        GTEST_SKIP() << "recorded " << golden;
    }
    std::ifstream in(golden, std::ios::binary);
    ASSERT_TRUE(in) << golden;
    std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Line by line, so that a difference names the exchange it is in.
    std::istringstream want(expected), got(replies);
    std::string wantLine, gotLine, exchangeLine;
    for (int line = 1; std::getline(want, wantLine); ++line) {
        // Remembers the latest request for the failure message, cut to 120 characters because some
        // targets run to 2000.
        if (wantLine.rfind("> ", 0) == 0)
            exchangeLine = wantLine.substr(0, 120);
        // Stops at the first difference, since one line too many or too few would make the lines
        // after it differ as well.
        ASSERT_TRUE(std::getline(got, gotLine)) << "the replies end before line " << line;
        ASSERT_EQ(gotLine, wantLine) << "line " << line << ", in " << exchangeLine;
    }
    // The loop ends with the recorded lines, so replies left over would otherwise go unnoticed.
    EXPECT_FALSE(std::getline(got, gotLine)) << "more replies than recorded: " << gotLine;
}

} // namespace
