// The game server's routes: which request on which port is answered how,
// from the store. Stateless apart from its settings, so several processes
// can serve one shared store.
#pragma once

#include "server/FrameBudget.h"
#include "server/HttpServer.h"
#include "server/IdRateLimit.h"
#include "server/Replies.h"
#include "server/ScoreStore.h"
#include "server/ServerOptions.h"
#include "server/VerificationQueue.h"
#include "server/WebGame.h"
#include "server/WorkerPool.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace server {

class GameServer final : public HttpService {
public:
    GameServer(ServerOptions options, ScoreStore& store);
    ~GameServer() override;

    // Binds all three ports; an error says which one and why.
    engine::Result<void> bind();
    // Serves on threads of its own until stop(); returns once they are
    // started, and a stop() from then on always ends them.
    void start();
    void stop();
    // Blocks until every thread has stopped and every store request that was
    // under way is answered.
    void wait();

    void serve(HttpRequest& request, HttpAnswer answer) override;

    int openConnections() const { return http_.openConnections(); }
    // Replays being played again or stored, their verdict not yet answered.
    std::size_t replaysInPlay() const;

private:
    void serveIds(HttpRequest& request, HttpAnswer& answer); // may take the body
    void servePromotion(const HttpRequest& request, HttpAnswer& answer);
    // Writes are answered from the store's writer when it can, or else from
    // a worker that waits for the commit.
    void newPlayer(HttpAnswer& answer);
    void update(const std::string& id, const std::string& score, HttpAnswer& answer);
    // A replay to verify: the player is checked and the replay read here,
    // what it says of itself refused at once, and the rest queued; the
    // answer waits for its verdict, holding no thread.
    // Each address pays for the frames its replays claim, out of a budget
    // of its own a minute.
    void takeReplay(std::int64_t number, const std::string& secret, const std::string& bytes,
        const std::string& address, HttpAnswer& answer);
    void settleReplay(std::int64_t number, const std::string& secret, const std::string& canonical,
        const verify::Verdict& verdict, HttpAnswer& answer);
    void serveVerifiedReplay(const std::string& number, HttpAnswer& answer);
    // Both boards and the claims of the first that no verified game backs,
    // or Failed when either cannot be read.
    struct Boards {
        Leaderboard board;
        Leaderboard verified;
        Leaderboard unverified;
    };
    Stored<Boards> readBoards();
    BoardView boardView() const;
    // Gives the store a write, `start` calling it with the answer to give;
    // the server counts the write until it is answered.
    void write(WriteDone done, const std::function<void(WriteDone counted)>& start);

    ServerOptions options_;
    WebGame webGame_; // read at bind, then only read
    ScoreStore& store_;
    IdRateLimit idLimit_;
    FrameBudget frameBudget_;
    WorkerPool workers_;
    const verify::VerifierSettings verifierSettings_;
    // Made at the start and ended in wait(), after the workers that queue
    // into it and before the connections its answers reach are gone.
    std::unique_ptr<VerificationQueue> verifications_;
    // Writes given to the store and not answered yet: wait() waits for them.
    std::atomic<int> writesOpen_ = 0;
    std::mutex writesLock_;
    std::condition_variable writesDone_;
    HttpServer http_; // last: it stops first, while the workers still answer
};

} // namespace server
