// A server that speaks HTTP badly on purpose, on the game server's three
// ports of one loopback address: it never answers, cuts a reply off, answers
// 500, sends far too much, or trickles a byte at a time.
#pragma once

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Answers requests on one loopback address with one chosen kind of broken reply. The constructor
// opens the listeners and gives each a thread; that thread hands every connection it accepts to a
// further thread, which reads some of the request, misbehaves and closes. The threads share one
// stop flag, which the destructor sets before joining them, so none outlives the object.
enum class Misbehaviour { Silent, CutOff, ServerError, Huge, Trickle };

class MisbehavingServer {
public:
    MisbehavingServer(std::string address, Misbehaviour how)
        : address_(std::move(address))
        , how_(how)
    {
        for (int port : { 7777, 6789, 8989 }) {
            int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            int yes = 1;
            ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
            sockaddr_in at {};
            at.sin_family = AF_INET;
            at.sin_port = htons(static_cast<std::uint16_t>(port));
            ::inet_pton(AF_INET, address_.c_str(), &at.sin_addr);
            // A port that cannot be had is skipped, not reported: the caller finds out from
            // listening(), which then stays false.
            if (::bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || ::listen(listener, 16) != 0) {
                ::close(listener);
                continue;
            }
            listeners_.push_back(listener);
            // The listener is captured by value, as listeners_ may still grow while this thread
            // runs.
            threads_.emplace_back([this, listener] { acceptLoop(listener); });
        }
    }
    ~MisbehavingServer()
    {
        stop_ = true;
        for (auto& thread : threads_)
            thread.join();
        // Closed only after the joins, so that no thread still polls a descriptor whose number the
        // process may have given to something else.
        for (int listener : listeners_)
            ::close(listener);
    }
    bool listening() const { return listeners_.size() == 3; }

private:
    bool wait(int fd, short events, int milliseconds)
    {
        pollfd one { fd, events, 0 };
        return ::poll(&one, 1, milliseconds) > 0;
    }

    void acceptLoop(int listener)
    {
        std::vector<std::thread> connections;
        while (!stop_) {
            // The short timeout lets the loop look at stop_ about every 20 ms; a blocking accept
            // would hold up the destructor's join.
            if (!wait(listener, POLLIN, 20))
                continue;
            int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection >= 0)
                connections.emplace_back([this, connection] { serve(connection); });
        }
        for (auto& thread : connections)
            thread.join();
    }

    void send(int connection, const std::string& bytes)
    {
        ::send(connection, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }

    void serve(int connection)
    {
        // Reads the request's head first, as a real server would.
        char buffer[4096];
        if (wait(connection, POLLIN, 2000)) [[maybe_unused]]
            auto ignored = ::recv(connection, buffer, sizeof buffer, 0);
        // The image's address leads back to this server, so a client that follows it meets the
        // same misbehaviour again.
        const std::string goodBody
            = R"({"ec":0,"_id":"x","show":1,"url":"http://a/","focusImage":"http://)" + address_ + R"(:8989/i.png"})";
        switch (how_) {
        case Misbehaviour::Silent:
            while (!stop_)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            break;
        case Misbehaviour::CutOff:
            // Announces 1000 bytes, sends 20 and closes.
            send(connection, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + goodBody.substr(0, 20));
            break;
        case Misbehaviour::ServerError:
            // The body is whole and its length right: only the status tells the client of the
            // failure.
            send(connection,
                "HTTP/1.1 500 Internal Server Error\r\nContent-Length: " + std::to_string(goodBody.size())
                    + "\r\nConnection: close\r\n\r\n" + goodBody);
            break;
        case Misbehaviour::Huge: {
            // No length announced: the body runs on until the client gives up.
            send(connection, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + goodBody);
            std::string block(1 << 16, ' ');
            // At most 400 blocks of 65,536 bytes, 25 MiB in all. Spaces after the JSON leave it
            // valid, so its size is all that is wrong.
            for (int i = 0; i < 400 && !stop_; ++i) {
                if (!wait(connection, POLLOUT, 1000))
                    break;
                if (::send(connection, block.data(), block.size(), MSG_NOSIGNAL) < 0)
                    break;
            }
            break;
        }
        case Misbehaviour::Trickle: {
            std::string reply
                = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(goodBody.size()) + "\r\n\r\n" + goodBody;
            // The reply is complete and correct but comes at ten bytes a second: the 39 bytes of
            // its head alone take about four seconds.
            for (char c : reply) {
                if (stop_ || ::send(connection, &c, 1, MSG_NOSIGNAL) < 0)
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            break;
        }
        }
        ::close(connection);
    }

    std::string address_;
    Misbehaviour how_;
    std::atomic<bool> stop_ = false;
    std::vector<int> listeners_;
    std::vector<std::thread> threads_;
};
