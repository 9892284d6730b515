// A new player or a game on its way to a store's writer (WriteQueue): the
// writer calls `finished` with it, outcome filled in, once its batch is
// committed or has failed.
#pragma once

#include "server/ScoreStore.h"

#include <cstdint>
#include <functional>
#include <string>

namespace server {

struct PendingWrite {
    bool newPlayer = false;
    std::int64_t number = 0; // given out for a new player
    std::string secretHash;
    std::int64_t score = 0;
    std::int64_t time = 0;
    // Set for a verified game, which the writer records instead of a score.
    const VerifiedGameRecord* verified = nullptr;
    bool takenByAnother = false; // its replay was verified for another player
    StoreOutcome outcome = StoreOutcome::Failed;
    std::function<void(const PendingWrite& write)> finished;

    static PendingWrite player(const std::string& secret, std::int64_t time)
    {
        PendingWrite write;
        write.newPlayer = true;
        write.secretHash = hashSecret(secret);
        write.time = time;
        return write;
    }
    static PendingWrite game(std::int64_t number, const std::string& secret, std::int64_t score, std::int64_t time)
    {
        PendingWrite write;
        write.number = number;
        write.secretHash = hashSecret(secret);
        write.score = score;
        write.time = time;
        return write;
    }
    // Answers the caller of a write that did not wait for it.
    void tell(WriteDone done)
    {
        finished = [done = std::move(done)](const PendingWrite& write) {
            done(write.outcome, write.outcome == StoreOutcome::Done ? write.number : 0);
        };
    }
};

} // namespace server
