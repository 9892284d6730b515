// HTTP spoken byte by byte over a plain socket, so that a test can send what
// no well-behaved client would (a line with no end, thousands of headers, a
// byte at a time) and read the reply exactly as it left the server.
#pragma once

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <map>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Sends `rest` to each of the sockets `fds`, a byte to each every 3 s, on a
// thread of its own, until it is all sent or the trickle stops (at the end
// of its scope at the latest). The sockets stay the caller's to close.
class Trickle {
public:
    Trickle(const std::vector<int>& fds, const char* rest)
        : thread_([this, &fds, rest] {
            for (int at = 0; !done_ && rest[at]; ++at) {
                for (int waited = 0; waited < 30 && !done_; ++waited)
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                for (int fd : fds)
                    ::send(fd, rest + at, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            }
        })
    {
    }
    Trickle(const Trickle&) = delete;
    Trickle& operator=(const Trickle&) = delete;
    ~Trickle() { stop(); }

    void stop()
    {
        done_ = true;
        if (thread_.joinable())
            thread_.join();
    }

private:
    std::atomic<bool> done_ = false;
    std::thread thread_;
};

// A connected socket to address:port from `source` (any loopback address of
// the test's choosing; empty lets the kernel pick), or -1.
inline int connectTo(const std::string& address, int port, const std::string& source = {})
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (!source.empty()) {
        sockaddr_in from {};
        from.sin_family = AF_INET;
        ::inet_pton(AF_INET, source.c_str(), &from.sin_addr);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
            ::close(fd);
            return -1;
        }
    }
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    ::inet_pton(AF_INET, address.c_str(), &to.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Sends all of `bytes`; false when the peer is gone or the time ran out.
inline bool sendAll(int fd, const std::string& bytes, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    auto deadline = std::chrono::steady_clock::now() + limit;
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd waiting { fd, POLLOUT, 0 };
        if (left.count() <= 0 || ::poll(&waiting, 1, static_cast<int>(left.count())) <= 0)
            return false;
        ssize_t done = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (done < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (done <= 0)
            return false;
        sent += static_cast<std::size_t>(done);
    }
    return true;
}

struct RawReply {
    int status = 0; // 0: no complete status line arrived
    std::map<std::string, std::string> headers; // names in lower case
    std::string body;
    bool complete = false; // the whole body, as its length says, arrived
    bool closed = false; // the server closed the connection
};

// Reads one reply: the head, then a body of Content-Length bytes (none to
// a HEAD request), or until the server closes.
inline RawReply readReply(int fd, bool head = false, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    RawReply reply;
    std::string bytes;
    std::size_t headEnd = std::string::npos;
    std::size_t length = std::string::npos;
    auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (headEnd == std::string::npos && (headEnd = bytes.find("\r\n\r\n")) != std::string::npos) {
            std::size_t lineEnd = bytes.find("\r\n");
            std::string line = bytes.substr(0, lineEnd);
            if (line.rfind("HTTP/1.", 0) == 0 && line.size() >= 12)
                reply.status = std::stoi(line.substr(9, 3));
            std::size_t at = lineEnd + 2;
            while (at < headEnd) {
                std::size_t end = bytes.find("\r\n", at);
                std::string field = bytes.substr(at, end - at);
                auto colon = field.find(':');
                std::string name = field.substr(0, colon);
                for (char& c : name)
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                std::string value = colon == std::string::npos ? "" : field.substr(colon + 1);
                value.erase(0, value.find_first_not_of(' '));
                reply.headers[name] = value;
                at = end + 2;
            }
            headEnd += 4;
            if (head)
                length = 0;
            else if (reply.headers.count("content-length"))
                length = std::stoul(reply.headers["content-length"]);
        }
        if (headEnd != std::string::npos && length != std::string::npos && bytes.size() >= headEnd + length) {
            reply.body = bytes.substr(headEnd, length);
            reply.complete = true;
            return reply;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd waiting { fd, POLLIN, 0 };
        if (left.count() <= 0 || ::poll(&waiting, 1, static_cast<int>(left.count())) <= 0)
            break;
        char chunk[16384];
        ssize_t got = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (got < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (got <= 0) {
            reply.closed = true;
            break;
        }
        bytes.append(chunk, static_cast<std::size_t>(got));
    }
    if (headEnd != std::string::npos)
        reply.body = bytes.substr(headEnd);
    return reply;
}

// True once the server has closed the connection (waits up to `limit`).
inline bool closedByServer(int fd, std::chrono::milliseconds limit)
{
    auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd waiting { fd, POLLIN, 0 };
        if (left.count() <= 0 || ::poll(&waiting, 1, static_cast<int>(left.count())) <= 0)
            return false;
        char chunk[4096];
        ssize_t got = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR))
            return true;
    }
}

// One request on a connection of its own, and its reply.
inline RawReply exchange(const std::string& address, int port, const std::string& request, bool head = false)
{
    int fd = connectTo(address, port);
    if (fd < 0)
        return {};
    RawReply reply;
    if (sendAll(fd, request))
        reply = readReply(fd, head);
    ::close(fd);
    return reply;
}

// One POST of `bytes` to `target` over a connection that stays open, and
// its reply.
inline RawReply postOn(int fd, const std::string& target, const std::string& bytes,
    std::chrono::milliseconds limit = std::chrono::seconds(30))
{
    std::string request = "POST " + target
        + " HTTP/1.1\r\nHost: test\r\nContent-Type: application/octet-stream\r\nContent-Length: "
        + std::to_string(bytes.size()) + "\r\n\r\n" + bytes;
    if (!sendAll(fd, request))
        return {};
    return readReply(fd, false, limit);
}
