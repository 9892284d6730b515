// The game server's routes: which request on which port is answered how,
// from the store. Stateless apart from its settings, so several processes
// can serve one shared store.
#pragma once

#include "server/HttpServer.h"
#include "server/IdRateLimit.h"
#include "server/ScoreStore.h"
#include "server/ServerOptions.h"
#include "server/WorkerPool.h"

#include <memory>
#include <string>

namespace server {

class GameServer final : public HttpService {
public:
    GameServer(ServerOptions options, ScoreStore& store);
    ~GameServer() override;

    // Binds all three ports; an error says which one and why.
    [[nodiscard]] bool bind(std::string& error);
    // Serves on threads of its own until stop(); returns once they are
    // started, and a stop() from then on always ends them.
    void start();
    void stop();
    // Blocks until every thread has stopped and every store request that was
    // under way is answered.
    void wait();

    void serve(const HttpRequest& request, HttpAnswer answer) override;

    int openConnections() const { return http_.openConnections(); }

private:
    void serveIds(const HttpRequest& request, HttpAnswer& answer);
    void servePromotion(const HttpRequest& request, HttpAnswer& answer);
    // On a worker: the store may wait for a commit.
    void newPlayer(HttpAnswer& answer);
    void update(const std::string& id, const std::string& score, HttpAnswer& answer);

    ServerOptions options_;
    ScoreStore& store_;
    IdRateLimit idLimit_;
    WorkerPool workers_;
    HttpServer http_; // last: it stops first, while the workers still answer
};

} // namespace server
