// One thread of the HTTP server: its event loop, its acceptors and the sweep
// of its connections' deadlines.
#pragma once

#include "server/HttpShared.h"

#include <boost/asio.hpp>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace server::serving {

class Connection;

// One thread's event loop with its own acceptor on every listening port,
// and the deadlines of its connections: each connection says when it must
// be done, and a sweep a tenth of a second cancels whatever is late. That
// costs a time stamp a request, where a timer of its own would cost system
// calls each time it is set.
class Loop {
public:
    // Accepts on the `thread`th socket of each listener.
    Loop(Shared& shared, const std::vector<Listener>& listeners, std::size_t thread);
    void run();
    void stop() { context_.stop(); }

    asio::io_context& context() { return context_; }
    // A connection is on the sweep's list from its start to its end.
    std::size_t enlist(Connection* connection)
    {
        connections_.push_back(connection);
        return connections_.size() - 1;
    }
    void strike(std::size_t place);

private:
    struct Accepting {
        Accepting(asio::io_context& context, int listenerPort)
            : acceptor(context)
            , retry(context)
            , port(listenerPort)
        {
        }
        tcp::acceptor acceptor;
        asio::steady_timer retry;
        tcp::endpoint peer;
        int port;
        // The listener's address; empty when it listens on every address,
        // and each connection's own is asked for.
        std::string local;
    };

    void acceptNext(Accepting& accepting);
    void sweep();

    Shared& shared_;
    // Before the context: a connection that the context's end destroys
    // still strikes itself off.
    std::vector<Connection*> connections_;
    asio::io_context context_ { 1 };
    asio::steady_timer sweeper_ { context_ };
    std::vector<std::unique_ptr<Accepting>> accepting_;
};

} // namespace server::serving
