// The HTTP side of the game server: three listeners on one address, answering
// every request from the store. Stateless apart from its settings, so several
// processes can serve one shared store.
#pragma once

#include "server/ScoreStore.h"
#include "server/ServerOptions.h"

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace server {

namespace Port {
inline constexpr int id = 7777;
inline constexpr int adsSwitch = 6789;
inline constexpr int promotion = 8989;
} // namespace Port

// The promotion image is served at /promo/NAME; a name is letters, digits,
// ".", "-" and "_", does not start with "." and names a regular file.
bool isServableName(const std::string& name);
// A score as the game sends it: plain decimal digits, 0 to 2147483647.
bool parseScore(const std::string& text, std::int64_t& score);

class GameServer {
public:
    GameServer(ServerOptions options, ScoreStore& store);
    ~GameServer();

    // Binds all three ports; an error says which one and why.
    bool bind(std::string& error);
    // Serves on threads of its own until stop().
    void start();
    void stop();
    // Blocks until every listener has stopped.
    void wait();

private:
    void routeIdService(httplib::Server& http);
    void routeAdsSwitch(httplib::Server& http);
    void routePromotion(httplib::Server& http);
    void configure(httplib::Server& http, int workers);

    ServerOptions options_;
    ScoreStore& store_;
    std::unique_ptr<httplib::Server> idService_;
    std::unique_ptr<httplib::Server> adsSwitch_;
    std::unique_ptr<httplib::Server> promotion_;
    std::vector<std::thread> listeners_;
};

} // namespace server
