// The verifier on any game: a replay built from the bytes (level, game type,
// generator state, inputs, claim) gets a verdict without fault, the same
// verdict twice, and a verified game is exactly the one it claims. The
// replay's own reader has a target of its own; this one builds the replay
// itself so that every input reaches the rules, past the checksum.
#include "replay/Replay.h"
#include "verify/ReplayVerifier.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size)
        : data_(data)
        , size_(size)
    {
    }
    bool empty() const { return position_ >= size_; }
    template <typename T> T take()
    {
        T value {};
        std::size_t count = std::min(sizeof value, size_ - std::min(position_, size_));
        std::memcpy(&value, data_ + position_, count);
        position_ += sizeof value;
        return value;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

// Few enough frames that each input plays quickly.
constexpr std::uint32_t longestGame = 20'000;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Bytes in(data, size);
    replay::Replay game;
    game.gameVersion = "fuzz";
    // A byte from 0 up is a level and a type the menus start, so that most
    // games are played; one below 0 stays as it is, and is refused.
    auto level = in.take<std::int8_t>();
    auto gameType = in.take<std::int8_t>();
    game.level = level >= 0 ? 1 + level % verify::lastLevel : level;
    game.gameType = gameType >= 0 ? gameType % verify::gameTypeCount : gameType;
    game.generatorState = in.take<std::uint64_t>() & ((std::uint64_t { 1 } << 48) - 1);
    game.finalStep = in.take<std::uint16_t>();
    game.finalScore = in.take<std::uint16_t>();
    std::uint32_t step = 0;
    while (!in.empty() && game.inputs.size() < 2000) {
        step += in.take<std::uint8_t>();
        auto code = in.take<std::int8_t>();
        replay::InputKind kind = code == 100 ? replay::InputKind::FocusLost
            : code == 101                    ? replay::InputKind::Background
                                             : replay::InputKind::Key;
        game.inputs.push_back({ step, kind, kind == replay::InputKind::Key ? code : 0 });
    }
    const verify::VerifierSettings settings { "fuzz", longestGame };
    verify::Verdict verdict = verify::verifyReplay(game, settings);
    verify::Verdict again = verify::verifyReplay(game, settings);
    if (verdict.verified() != again.verified() || verdict.reason != again.reason || verdict.game != again.game
        || verdict.trace != again.trace)
        std::abort();
    // The bytes of a replay that reads get the same verdict as the replay.
    std::string bytes = replay::encode(game);
    if (replay::decode(bytes)) {
        verify::Verdict read = verify::verifyReplay(bytes, settings);
        if (verdict.verified() != read.verified() || verdict.reason != read.reason)
            std::abort();
    }
    if (verdict.verified()) {
        if (verdict.game->score != game.finalScore || verdict.game->steps != game.finalStep
            || verdict.game->score > verify::reachableScore(game.level, game.finalStep, game.inputs.size()))
            std::abort();
    } else if (verdict.reason.rfind("replay: ", 0) != 0) {
        std::abort();
    }
    return 0;
}
