// What the server does with requests no game sends: too long, too many
// headers, a body, other methods, too many connections from one address,
// ids asked for too fast; and its health.
#include "server/RawHttp.h"
#include "server/ServerFixture.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

namespace {

// Drives a running server over loopback sockets with hand-built request bytes and checks the
// status, headers, body and closing that come back. This helper writes the well-formed requests,
// and broken ones are spelled out where they are used. Tests of a cap lower it in the options
// before the server is built, use it up, then show that one more request is turned away while
// another client address is still served. Clients are told apart by the 127.x source address they
// connect from. Where a refusal must leave no trace, the players table is counted in the database
// itself.
std::string request(const std::string& line, const std::string& headers = {})
{
    // Extra headers must bring their own line ends, because the last CRLF here is the empty line
    // that ends the head. A body is therefore added after the returned string, never passed in
    // `headers`.
    return line + " HTTP/1.1\r\nHost: x\r\n" + headers + "\r\n";
}

TEST(HttpLimits, EachBadRequestIsAClear4xxAndChangesNothing)
{
    TestServer server;
    ASSERT_TRUE(server.running());
    std::string manyHeaders;
    // No line here is longer than 26 bytes, but the 400 together come to 10290, so only the limit
    // on the sum is crossed.
    for (int i = 0; i < 400; ++i)
        manyHeaders += "X-Filler-" + std::to_string(i) + ": 0123456789\r\n";
    struct Case {
        const char* what;
        std::string bytes;
        int status;
        // A reply to HEAD has no body even when its headers give a length, so the reader must be
        // told not to wait for one.
        bool head = false;
    };
    // The sizes stand well past the limits they test, so the few bytes of framing around them do
    // not matter. In the chunked case 1388 is hexadecimal for the 5000 bytes that follow.
    for (const Case& c : {
             Case { "a request line over 8 KiB", request("GET /getid?" + std::string(9000, 'a')), 414 },
             Case { "headers over 8 KiB together", request("GET /getid", manyHeaders), 431 },
             Case { "one header over 8 KiB", request("GET /getid", "X-Long: " + std::string(9000, 'b') + "\r\n"), 431 },
             Case {
                 "a body over 1 KiB", request("GET /getid", "Content-Length: 5000\r\n") + std::string(5000, 'c'), 413 },
             Case { "a chunked body over 1 KiB",
                 request("GET /getid", "Transfer-Encoding: chunked\r\n") + "1388\r\n" + std::string(5000, 'c')
                     + "\r\n0\r\n\r\n",
                 413 },
             Case { "no HTTP at all", "GARBAGE\r\n\r\n", 400 },
             Case { "a bad header", "GET /getid HTTP/1.1\r\nHost x\r\n\r\n", 400 },
             Case { "a method that changes things", request("POST /getid", "Content-Length: 0\r\n"), 405 },
             Case { "HEAD on getid", request("HEAD /getid"), 405, true },
             Case {
                 "HEAD on update", request("HEAD /update?_id=1-" + std::string(32, '0') + "&best_score=5"), 405, true },
         }) {
        RawReply reply = exchange(server.address(), 7777, c.bytes, c.head);
        EXPECT_EQ(reply.status, c.status) << c.what;
        // The status alone would not do: closing a socket with request bytes still unread can
        // reset the connection and lose the end of the reply.
        EXPECT_TRUE(reply.complete) << c.what;
    }
    // Several of the refused requests name /getid, which adds a player when it is served, so a
    // single row here means one was acted on before it was refused.
    EXPECT_EQ(countRows((server.folder() / "server.db").string(), "SELECT COUNT(*) FROM players"), 0)
        << "a refused request made a player";
    // A request within the limits still is answered on a connection of its own.
    EXPECT_EQ(exchange(server.address(), 7777, request("GET /noop")).body, "{\"ec\":0}");
}

// All the server sends until it closes (or three seconds pass).
std::string readUntilClosed(int fd, bool& closed)
{
    std::string bytes;
    // One deadline covers the whole read. A limit on each wait would start again with every few
    // bytes that trickled in.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd waiting { fd, POLLIN, 0 };
        // Running out of time returns what has come so far and leaves `closed` as the caller set
        // it, so callers must start it as false.
        if (left.count() <= 0 || ::poll(&waiting, 1, static_cast<int>(left.count())) <= 0)
            return bytes;
        char chunk[4096];
        // Poll can report a socket that then has nothing to read. Without MSG_DONTWAIT the call
        // could block past the deadline; with it, EAGAIN leads back to the poll.
        ssize_t got = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (got < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (got <= 0) {
            // Zero is an orderly close. A reset gives a negative result and does not count as
            // closed, since it may have thrown away part of a reply.
            closed = got == 0;
            return bytes;
        }
        bytes.append(chunk, static_cast<std::size_t>(got));
    }
}

TEST(HttpLimits, RequestsAreReadHoweverTheirBytesArrive)
{
    TestServer server;
    ASSERT_TRUE(server.running());
    std::string noop = request("GET /noop");
    std::string missing = request("GET /nothing");
    // This request makes the server end the connection. Without it the read would last its full
    // three seconds and the test would fail as not closed.
    std::string last = request("GET /noop", "Connection: close\r\n");
    std::size_t lineEnd = noop.find('\n') + 1;
    struct Case {
        const char* what;
        std::vector<std::string> sends;
        std::vector<int> statuses;
    };
    // The 404 in the middle shows that an unknown path does not end the connection. In the last
    // case three requests are sent but one status is expected, as nothing after a request to close
    // is answered.
    for (const Case& c : {
             Case { "several requests in one send", { noop + missing + noop + last }, { 200, 404, 200, 200 } },
             Case { "a request cut in a header", { noop.substr(0, 20), noop.substr(20) + last }, { 200, 200 } },
             Case { "a request cut between its lines", { noop.substr(0, lineEnd), noop.substr(lineEnd) + last },
                 { 200, 200 } },
             // The connection ends with the reply to a request that had more
             // behind it: the reply must still arrive whole.
             Case { "more after the last request", { last + noop + noop }, { 200 } },
         }) {
        int fd = connectTo(server.address(), 7777);
        ASSERT_GE(fd, 0);
        // Each part in a packet of its own, so that the server most often
        // reads it before the next one comes.
        int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        for (const std::string& bytes : c.sends)
            ASSERT_TRUE(sendAll(fd, bytes)) << c.what;
        // Everything up to the close, then each reply by its length.
        bool closed = false;
        std::string bytes = readUntilClosed(fd, closed);
        ::close(fd);
        EXPECT_TRUE(closed) << c.what << ": not closed after the last request";
        std::vector<int> statuses;
        std::size_t at = 0;
        while (at < bytes.size()) {
            std::size_t headEnd = bytes.find("\r\n\r\n", at);
            std::size_t length = bytes.find("Content-Length: ", at);
            // A missing Content-Length is npos, which is greater than any real `headEnd`, so the
            // one comparison catches both no length and a length that belongs to a later reply.
            if (bytes.compare(at, 9, "HTTP/1.1 ") != 0 || headEnd == std::string::npos || length > headEnd)
                break;
            statuses.push_back(std::stoi(bytes.substr(at + 9, 3)));
            // The 16 skips "Content-Length: " and the 4 skips the empty line. With a head ending
            // at 60 and a length of 8, the next reply starts at 72.
            at = headEnd + 4 + std::stoul(bytes.substr(length + 16));
        }
        EXPECT_EQ(statuses, c.statuses) << c.what;
        // A body cut short leaves `at` beyond the end, and bytes that are not a reply leave it
        // before the end, so equality rules out both.
        EXPECT_EQ(at, bytes.size()) << c.what << ": the replies do not end whole";
    }
}

TEST(HttpLimits, ConnectionsFromOneAddressAreCapped)
{
    server::ServerOptions options;
    options.connectionsPerAddress = 4;
    TestServer server(options);
    std::vector<int> held;
    for (int i = 0; i < 4; ++i) {
        held.push_back(connectTo(server.address(), 7777, "127.251.0.1"));
        ASSERT_GE(held.back(), 0);
        // Answered and kept open: an idle connection holds its place.
        ASSERT_TRUE(sendAll(held.back(), request("GET /noop")));
        // The kernel completes a connect before the server accepts it. Only a reply proves that
        // this connection has been taken in and counted.
        ASSERT_EQ(readReply(held.back()).status, 200);
    }
    int fifth = connectTo(server.address(), 7777, "127.251.0.1");
    ASSERT_GE(fifth, 0);
    // Closed unanswered: an admitted connection would answer, and would be
    // closed only when idle for 5 s.
    sendAll(fifth, request("GET /noop"));
    // The result of the send is not checked, because the server may already have closed this
    // connection.
    RawReply refused = readReply(fifth);
    EXPECT_EQ(refused.status, 0) << "a fifth connection from one address was served";
    EXPECT_TRUE(refused.closed);
    ::close(fifth);
    int other = connectTo(server.address(), 7777, "127.251.0.2");
    ASSERT_TRUE(sendAll(other, request("GET /noop")));
    EXPECT_EQ(readReply(other).status, 200) << "another address is not held back";
    ::close(other);
    ::close(held.back());
    // Taken off the list so that the loop at the end does not close the same number twice, when it
    // might belong to another socket.
    held.pop_back();
    // The closed place comes free once the server has seen the close.
    bool servedAgain = waitFor([&] {
        // A refused connection stays refused, so each try opens a new one.
        int again = connectTo(server.address(), 7777, "127.251.0.1");
        bool served
            = sendAll(again, request("GET /noop")) && readReply(again, false, std::chrono::seconds(1)).status == 200;
        ::close(again);
        return served;
    });
    EXPECT_TRUE(servedAgain);
    for (int fd : held)
        ::close(fd);
}

TEST(HttpLimits, ConnectionsInAllAreCapped)
{
    server::ServerOptions options;
    options.connections = 3;
    TestServer server(options);
    std::vector<int> held;
    for (int i = 0; i < 3; ++i) {
        held.push_back(connectTo(server.address(), 7777, "127.251.1." + std::to_string(i + 1)));
        ASSERT_TRUE(sendAll(held.back(), request("GET /noop")));
        ASSERT_EQ(readReply(held.back()).status, 200);
    }
    int fourth = connectTo(server.address(), 7777, "127.251.1.9");
    ASSERT_GE(fourth, 0);
    sendAll(fourth, request("GET /noop"));
    RawReply refused = readReply(fourth);
    EXPECT_EQ(refused.status, 0) << "a fourth connection, from an address of its own, was served";
    EXPECT_TRUE(refused.closed);
    ::close(fourth);
    for (int fd : held)
        ::close(fd);
}

TEST(HttpLimits, NewIdsAreLimitedPerAddressAMinute)
{
    server::ServerOptions options;
    options.idsPerMinute = 3;
    TestServer server(options);
    // Each call is a connection of its own, so a count kept per connection would never reach the
    // limit.
    auto getId = [&](const char* source) {
        int fd = connectTo(server.address(), 7777, source);
        RawReply reply;
        if (sendAll(fd, request("GET /getid", "Connection: close\r\n")))
            reply = readReply(fd);
        ::close(fd);
        return reply;
    };
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(getId("127.252.0.1").status, 200) << i;
    RawReply refused = getId("127.252.0.1");
    EXPECT_EQ(refused.status, 429);
    EXPECT_EQ(refused.body, "{\"ec\":1}");
    ASSERT_TRUE(refused.headers.count("retry-after"));
    // Zero would invite a retry at once. The upper bound is the minute plus one second.
    EXPECT_GE(std::stoi(refused.headers["retry-after"]), 1);
    EXPECT_LE(std::stoi(refused.headers["retry-after"]), 61);
    EXPECT_EQ(getId("127.252.0.2").status, 200) << "another address has its own minute";
    // Three from the first address and one from the second: the refused request left no row.
    EXPECT_EQ(countRows((server.folder() / "server.db").string(), "SELECT COUNT(*) FROM players"), 4);
}

TEST(HttpLimits, ThePromotionsLinkIsEscapedAsJsonRequires)
{
    TemporaryDirectory promo("snake-promo");
    std::ofstream(promo.path() / "invite.png") << "png";
    server::ServerOptions options;
    options.promoDirectory = promo.path().string();
    options.promoImage = "invite.png";
    options.promoUrl = "https://example.org/?a=\x01\x1f\t\n\"\\\x7f";
    TestServer server(options);
    auto reply = get(server.address(), 8989, "/ads?gameId=1&platform=android&");
    // JSON forbids raw characters below 0x20. The 0x7f may stand as it is, and quotes occur in any
    // object, so neither is searched for; parsing the link back below covers them.
    EXPECT_EQ(reply.body.find_first_of(std::string("\x01\x1f\t\n", 4)), std::string::npos) << reply.body;
    auto offer = jsonOf(reply.body);
    ASSERT_TRUE(offer.IsObject()) << reply.body;
    EXPECT_EQ(std::string(offer["url"].GetString(), offer["url"].GetStringLength()), options.promoUrl);
}

// A store whose answer to "do you answer?" the test chooses.
class CheckedStore final : public FailingStore {
public:
    server::StoreOutcome check() override
    {
        return answers ? server::StoreOutcome::Done : server::StoreOutcome::Failed;
    }
    // Atomic because the test changes it while the server's threads may be reading it.
    std::atomic<bool> answers = true;
};

TEST(HttpLimits, HealthSaysWhetherTheStoreAnswers)
{
    // Declared before the server that uses it, so it is destroyed after it.
    CheckedStore store;
    server::ServerOptions options;
    options.bindAddress = uniqueLoopbackAddress();
    options.workers = 2;
    options.threads = 1;
    server::GameServer game(options, store);
    engine::Result<void> bound = game.bind();
    ASSERT_TRUE(bound) << bound.error();
    game.start();
    auto healthy = get(options.bindAddress, 7777, "/health");
    EXPECT_EQ(healthy.status, 200);
    EXPECT_EQ(healthy.body, "{\"ec\":0,\"store\":\"ok\"}");
    // Changed while the server runs, so the next reply must come from asking the store again, not
    // from a remembered answer.
    store.answers = false;
    auto failing = get(options.bindAddress, 7777, "/health");
    EXPECT_EQ(failing.status, 503);
    EXPECT_EQ(failing.body, "{\"ec\":1,\"store\":\"failed\"}");
    game.stop();
    game.wait();
}

TEST(HttpLimits, HealthAsksTheRealStore)
{
    // The store above only shows that its answer is passed on. Here the server's own database has
    // to give it.
    TestServer server;
    auto health = get(server.address(), 7777, "/health");
    EXPECT_EQ(health.status, 200);
    EXPECT_EQ(health.body, "{\"ec\":0,\"store\":\"ok\"}");
}

} // namespace
