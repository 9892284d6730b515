/*
 * Records one game as a replay: its starting settings and generator state, then each input stamped
 * with the frames elapsed since the start. begin must come first, because steps are measured from
 * the frame it notes. Inputs and a death are taken only while the state is Recording; soFar and
 * finish then hand out copies with the score filled in.
 */
#include "game/GameRecorder.h"

#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/Settings.h"
#include "rules/KeyCodes.h"
#include "rules/RandomSource.h"
#include "shell/SettingsKeys.h"

#include <algorithm>

namespace {

std::uint64_t framesNow()
{
    return engine::Director::instance().frameCount();
}

// The digits and the board's other keys; nothing else reaches a screen from
// the board.
bool isKeyCode(int code)
{
    return (code >= 1 && code <= 9) || (code >= KeyCodes::leaderboardKey && code <= KeyCodes::up);
}

} // namespace

void GameRecorder::begin(bool resume)
{
    auto& settings = engine::Settings::instance();
    replay_ = {};
    replay_.gameVersion = SNAKE_VERSION;
    replay_.generatorState = processRandomState();
    replay_.level = settings.get(SettingsKey::level);
    replay_.gameType = settings.get(SettingsKey::gametype);
    if (resume)
        replay_.continued = replay::ContinuedRecord { settings.get(SettingsKey::snake),
            settings.get(SettingsKey::target), settings.get(SettingsKey::btarget), settings.get(SettingsKey::score),
            settings.get(SettingsKey::countTarget) };
    firstFrame_ = framesNow();
    state_ = State::Recording;
    // A saved record larger than a replay holds cannot be played again.
    if (!replay::decode(replay::encode(replay_))) {
        LOG_WARNING("replay: this game's start does not fit a replay; it is not recorded");
        state_ = State::Unrecordable;
    }
}

std::uint32_t GameRecorder::step() const
{
    // The cap is applied to the 64-bit difference before the cast narrows it, so a very long game
    // stays at lastStep.
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(framesNow() - firstFrame_, replay::lastStep));
}

void GameRecorder::record(replay::InputKind kind, int code)
{
    if (state_ != State::Recording)
        return;
    if (kind == replay::InputKind::Key && !isKeyCode(code)) {
        LOG_WARNING("replay: the game got the key code %d, which no key sends; it is no longer recorded", code);
        state_ = State::Unrecordable;
        return;
    }
    // An input at lastStep itself is already refused. Giving up is lasting: soFar returns nothing
    // from then on, not a replay with inputs left out.
    if (framesNow() - firstFrame_ >= replay::lastStep || replay_.inputs.size() >= replay::mostInputs) {
        LOG_WARNING("replay: the game has outgrown what a replay holds; it is no longer recorded");
        state_ = State::Unrecordable;
        return;
    }
    replay_.inputs.push_back({ step(), kind, kind == replay::InputKind::Key ? code : 0 });
}

void GameRecorder::died()
{
    if (state_ != State::Recording)
        return;
    // Fixed here, so frames that pass between the death and finish do not lengthen the game.
    replay_.finalStep = step();
    replay_.ending = replay::Ending::Died;
    state_ = State::Died;
}

std::optional<replay::Replay> GameRecorder::soFar(int score) const
{
    if (state_ != State::Recording && state_ != State::Died)
        return std::nullopt;
    // Works on a copy, so a running game can be read as Left and still go on recording.
    replay::Replay game = replay_;
    if (state_ == State::Recording) {
        game.finalStep = step();
        game.ending = replay::Ending::Left;
    }
    game.finalScore = std::clamp(score, 0, replay::highestScore);
    return game;
}

std::optional<replay::Replay> GameRecorder::finish(int score)
{
    // Must run before the state changes, since soFar returns nothing once it is Finished; a second
    // finish therefore gives nothing.
    std::optional<replay::Replay> game = soFar(score);
    if (state_ != State::NotStarted)
        state_ = State::Finished;
    return game;
}
