// What the game server says of a finished game's replay it was sent: it
// played the game again and vouches for its score, it refused it with a
// reason, it was too busy to play it, or it does not know the player. The
// game only logs it; the player never sees it.
#pragma once

#include "engine/HttpClient.h"
#include "engine/Result.h"

#include <cstddef>
#include <string>

struct ReplayVerdict {
    enum class Kind {
        Verified, // the replay reproduced its score, which the server now vouches for
        Refused, // the replay was played and did not hold; `reason` says why
        TryLater, // the server was too busy (its queue full, or the address's budget spent): send it again later
        UnknownPlayer, // no player has the id it was sent under
    };

    Kind kind = Kind::UnknownPlayer;
    int score = 0; // the verified score
    // For TryLater: the seconds the server asked to wait (its Retry-After), 0 when it said none.
    int retryAfter = 0;
    // The server's own words, cut to printable bytes: it goes into our log.
    std::string reason;
};

// The longest reason taken into the log; a server's reasons are one short line.
inline constexpr std::size_t longestVerdictReason = 200;

// A reply that is none of the four, with a message in the form "replay: ...":
// no reply, a failure of the server (a 5xx status other than the queue's
// 503), a reply that is not a JSON object, or one whose members say nothing
// we know.
[[nodiscard]] engine::Result<ReplayVerdict> replayVerdictInReply(const engine::HttpResponse* response);

// The log line of a verdict, or of the reply that held none.
std::string describeReplayVerdict(const engine::Result<ReplayVerdict>& verdict);
