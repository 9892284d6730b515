/*
 * Accepts connections and checks their deadlines for one thread, all on one io_context. The
 * constructor wraps the thread's listening sockets in acceptors; run() starts an accept on each
 * and the sweep, which then re-arm themselves from their own handlers until the context stops. The
 * connection list has no lock, so it belongs to the loop's thread.
 */
#include "server/HttpLoop.h"

#include "server/HttpConnection.h"

#include <chrono>
#include <sys/socket.h>
#include <unistd.h>

namespace server::serving {

namespace {

tcp protocolOf(int fd)
{
    sockaddr_storage address {};
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return address.ss_family == AF_INET6 ? tcp::v6() : tcp::v4();
}

} // namespace

Loop::Loop(Shared& shared, const std::vector<Listener>& listeners, std::size_t thread)
    : shared_(shared)
{
    for (const Listener& listener : listeners) {
        int fd = listener.descriptors[thread % listener.descriptors.size()];
        auto accepting = std::make_unique<Accepting>(context_, listener.port);
        // The acceptor closes its descriptor when destroyed and the server closes the listener's,
        // so each needs its own; both refer to the same listening socket.
        accepting->acceptor.assign(protocolOf(fd), ::dup(fd));
        beast::error_code ignored;
        auto address = accepting->acceptor.local_endpoint(ignored).address();
        if (!address.is_unspecified())
            accepting->local = address.to_string();
        accepting_.push_back(std::move(accepting));
    }
}

void Loop::run()
{
    for (auto& accepting : accepting_)
        acceptNext(*accepting);
    sweep();
    context_.run();
}

void Loop::strike(std::size_t place)
{
    // Order is not kept: with four entries, striking place 1 puts entry 3 there, and moveTo(1)
    // tells it the place to strike later.
    connections_[place] = connections_.back();
    connections_[place]->moveTo(place);
    connections_.pop_back();
}

void Loop::sweep()
{
    auto now = Clock::now();
    // A connection the sweep cancels only hears of it later, on this loop.
    for (Connection* connection : connections_)
        connection->expireBy(now);
    // Set again only after the pass, so a deadline may be noticed about 100 ms late.
    sweeper_.expires_after(std::chrono::milliseconds(100));
    sweeper_.async_wait([this](beast::error_code error) {
        if (!error)
            sweep();
    });
}

void Loop::acceptNext(Accepting& accepting)
{
    accepting.acceptor.async_accept(accepting.peer, [this, &accepting](beast::error_code error, tcp::socket socket) {
        if (error == asio::error::operation_aborted)
            return;
        if (error) {
            // Out of descriptors, most likely: wait a little rather than spin.
            accepting.retry.expires_after(std::chrono::milliseconds(50));
            accepting.retry.async_wait([this, &accepting](beast::error_code) { acceptNext(accepting); });
            return;
        }
        beast::error_code ignored;
        std::string peer = accepting.peer.address().to_string();
        if (shared_.admit(peer)) {
            auto connection = std::make_shared<Connection>(
                shared_, *this, std::move(socket), accepting.port, std::move(peer), accepting.local);
            connection->start();
        } else {
            shared_.sayRefused(peer);
            socket.close(ignored);
        }
        // Comes last because the next accept writes into the same accepting.peer that was read
        // above.
        acceptNext(accepting);
    });
}

} // namespace server::serving
