#include "server/GameTraces.h"

#include "replay/Replay.h"
#include "server/ScoreStore.h"
#include "verify/ReplayVerifier.h"

namespace server {

std::optional<std::string> traceHashOfKeptReplay(const std::string& replay)
{
    engine::Result<replay::Replay> read = replay::decode(replay);
    if (!read)
        return std::nullopt;
    verify::Verdict verdict = verify::verifyReplay(*read, verify::VerifierSettings { read->gameVersion });
    if (!verdict.verified())
        return std::nullopt;
    return sha256(verdict.trace);
}

} // namespace server
