#include "launch/KeptReplays.h"

#include "engine/FileUtils.h"
#include "engine/Log.h"

#include <cstdint>
#include <vector>

namespace {

struct Shelf {
    std::optional<replay::Replay> last;
    bool playingBack = false;
};

Shelf& shelf()
{
    static Shelf kept;
    return kept;
}

// The best kept so far, or why the file there is none: a missing file is no
// best yet; a damaged one is set aside, so that a new best can take its place
// and nothing of it is lost.
std::optional<int> bestScoreIn(const std::string& path, bool& writable)
{
    writable = true;
    engine::FileUtils::ReadProblem problem = engine::FileUtils::ReadProblem::None;
    auto bytes = engine::FileUtils::readFile(path, replay::largestEncoding, &problem);
    if (!bytes) {
        if (problem == engine::FileUtils::ReadProblem::Missing)
            return std::nullopt;
        if (problem == engine::FileUtils::ReadProblem::Unreadable) {
            // Someone else may read it: it is never written over.
            LOG_WARNING("best game: %s is kept as it is", bytes.error().c_str());
            writable = false;
            return std::nullopt;
        }
    } else {
        auto best = replay::decode({ reinterpret_cast<const char*>(bytes->data()), bytes->size() });
        if (best)
            return best->finalScore;
        LOG_WARNING("best game: %s: %s", path.c_str(), best.error().c_str());
    }
    auto aside = engine::FileUtils::setAsideDamagedFile(path);
    if (!aside) {
        LOG_WARNING("best game: %s", aside.error().c_str());
        writable = false;
        return std::nullopt;
    }
    LOG_WARNING("best game: %s is kept as %s", path.c_str(), aside->c_str());
    return std::nullopt;
}

void keepIfBest(const replay::Replay& game)
{
    // A game that scored nothing is no one's best.
    if (game.finalScore <= 0)
        return;
    std::string path = KeptReplays::bestReplayPath(game.gameType);
    bool writable = true;
    std::optional<int> best = bestScoreIn(path, writable);
    if (!writable || (best && *best >= game.finalScore))
        return;
    auto written = engine::FileUtils::writeFileAtomically(path, replay::encode(game));
    if (!written)
        LOG_WARNING("best game: %s; the game of %d points is not kept", written.error().c_str(), game.finalScore);
}

} // namespace

void KeptReplays::keep(const replay::Replay& game)
{
    Shelf& kept = shelf();
    kept.last = game;
    if (kept.playingBack)
        return;
    // Only a game that died has a final score; a game left is saved and may
    // go on.
    if (game.ending == replay::Ending::Died)
        keepIfBest(game);
}

const std::optional<replay::Replay>& KeptReplays::last()
{
    return shelf().last;
}

void KeptReplays::setPlayingBack(bool playingBack)
{
    shelf().playingBack = playingBack;
}

bool KeptReplays::playingBack()
{
    return shelf().playingBack;
}

std::string KeptReplays::bestReplayPath(int gameType)
{
    return engine::FileUtils::instance().writablePath() + "best-" + std::to_string(gameType) + ".strp";
}

engine::Result<replay::Replay> KeptReplays::readFile(const std::string& path)
{
    auto bytes = engine::FileUtils::readFile(path, replay::largestEncoding);
    if (!bytes)
        return engine::makeError(bytes.error());
    auto game = replay::decode({ reinterpret_cast<const char*>(bytes->data()), bytes->size() });
    if (!game)
        return engine::makeError(path + ": " + game.error());
    return game;
}

void KeptReplays::reset()
{
    shelf() = {};
}
