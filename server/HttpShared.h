// What the HTTP server's threads share: the limits, the service, the count of
// open connections and the listening ports.
#pragma once

#include "engine/Log.h"
#include "server/HttpServer.h"
#include "server/RequestParsing.h"

#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/http/error.hpp>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace server::serving {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// What every thread shares: the limits, the service and the count of open
// connections, in all and by address.
struct Shared {
    Shared(HttpLimits chosen, HttpService& answering)
        : limits(chosen)
        , service(answering)
    {
    }

    // Takes a place for a connection from `address`; false when none is left.
    bool admit(const std::string& address)
    {
        if (open.fetch_add(1) >= limits.connections) {
            --open;
            return false;
        }
        std::lock_guard guard(lock);
        int& count = byAddress[address];
        if (count >= limits.connectionsPerAddress) {
            --open;
            return false;
        }
        ++count;
        return true;
    }
    void release(const std::string& address)
    {
        std::lock_guard guard(lock);
        auto found = byAddress.find(address);
        if (found != byAddress.end() && --found->second == 0)
            byAddress.erase(found);
        --open;
    }
    // One line now and then, not one a refused connection.
    void sayRefused(const std::string& address)
    {
        auto now = Clock::now().time_since_epoch().count();
        auto last = lastRefusalLog.load();
        if (now - last < std::chrono::nanoseconds(std::chrono::seconds(10)).count()
            || !lastRefusalLog.compare_exchange_strong(last, now))
            return;
        LOG_WARNING("refusing connections: %d open in all (at most %d), at most %d from one address (%s)", open.load(),
            limits.connections, limits.connectionsPerAddress, escapedForLog(address).c_str());
    }

    const HttpLimits limits;
    HttpService& service;
    std::atomic<int> open { 0 };
    std::atomic<std::size_t> heldBodies { 0 }; // of the body routes' requests, taken as their headers arrive
    std::mutex lock;
    std::unordered_map<std::string, int> byAddress;
    std::atomic<Clock::rep> lastRefusalLog { Clock::now().time_since_epoch().count() - 3600'000'000'000LL };
};

// A listening port: a socket for each thread, so that a new connection wakes
// the one thread whose socket the kernel gave it to, not every thread.
struct Listener {
    std::vector<int> descriptors;
    int port = 0;
};

} // namespace server::serving
