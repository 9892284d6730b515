/*
 * Recreates the start of a recorded game and then feeds its inputs to a real game screen. start()
 * writes the recorded settings and generator state, builds the screen and notes the director's
 * frame count; step() then measures time as frames since that count. beforeFrame() walks the
 * inputs with an index that only moves forward, so it relies on them being in order of step.
 * finished() checks that same index and the step against the recording.
 */
#include "app/ReplayPlayer.h"

#include "engine/Director.h"
#include "engine/Settings.h"
#include "host/DesktopHost.h"
#include "launch/KeptReplays.h"
#include "rules/RandomSource.h"
#include "shell/Board.h"
#include "shell/BoardParts.h"
#include "shell/SettingsKeys.h"

#include <algorithm>
#include <cstdio>
#include <utility>

ReplayPlayer::ReplayPlayer(replay::Replay game)
    : game_(std::move(game))
{
}

ReplayPlayer::~ReplayPlayer()
{
    // Without a screen the playback flag is not this player's to clear: start() either never set
    // it or has already taken it back.
    if (screen_)
        KeptReplays::setPlayingBack(false);
}

engine::Result<void> ReplayPlayer::start()
{
    if (game_.gameVersion != SNAKE_VERSION)
        return engine::makeError("replay: it was recorded by version \"" + game_.gameVersion
            + "\" of the game, and this is version " SNAKE_VERSION ", whose rules may differ");
    Board* board = Board::getInstance();
    if (!board || !board->currentScreen() || !board->currentScreen()->isMenuScreen())
        return engine::makeError("replay: a replay starts from the main menu");
    if (screen_)
        return engine::makeError("replay: this replay has started already");
    auto& settings = engine::Settings::instance();
    std::vector<std::pair<std::string_view, engine::SettingValue>> start {
        { SettingsKey::level.name, game_.level },
        { SettingsKey::gametype.name, game_.gameType },
    };
    // A continued game also needs its saved position: the snake, targets and score go into the
    // settings, and the screen is then created as a continued one.
    if (game_.continued) {
        const replay::ContinuedRecord& record = *game_.continued;
        start.insert(start.end(),
            {
                { SettingsKey::snake.name, record.snake },
                { SettingsKey::target.name, record.target },
                { SettingsKey::btarget.name, record.btarget },
                { SettingsKey::score.name, record.score },
                { SettingsKey::countTarget.name, record.countTarget },
                { SettingsKey::saved.name, true },
            });
    }
    // createGameScreen() is told only whether the game is continued, so the rest of the recorded
    // start has to be in the settings before it runs.
    settings.setMany(start);
    KeptReplays::setPlayingBack(true);
    // As the menu starts a game: its display wiped, then the game screen.
    board->currentScreen()->removeAllChildren();
    // Set after the menu is cleared and just before the screen is built: a random number drawn in
    // between would shift the sequence the recorded game saw.
    setProcessRandomState(game_.generatorState);
    firstFrame_ = engine::Director::instance().frameCount();
    engine::RefPtr<IScreen> screen = BoardParts::instance().createGameScreen(game_.continued.has_value());
    if (!screen) {
        // The destructor clears the flag only when screen_ is set, so this failure has to clear it
        // here.
        KeptReplays::setPlayingBack(false);
        return engine::makeError("replay: the game screen could not be built");
    }
    screen_ = screen;
    board->changeScreen(screen);
    return {};
}

std::uint32_t ReplayPlayer::step() const
{
    // With firstFrame_ at 100 and the director at 105, the step is 5. The minimum is taken in 64
    // bits, before the narrowing, so a very long run stays at replay::lastStep instead of wrapping
    // round to a small step.
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>(engine::Director::instance().frameCount() - firstFrame_, replay::lastStep));
}

void ReplayPlayer::beforeFrame()
{
    if (!screen_)
        return;
    std::uint32_t now = step();
    // For inputs at steps 3, 5, 5 and 9, a call at step 5 hands over whichever of the first three
    // are still waiting, and leaves the last.
    while (next_ < game_.inputs.size() && game_.inputs[next_].step <= now) {
        Board* board = Board::getInstance();
        // Once the game has left the display, what is left of the replay has
        // no game to go to.
        if (!board || board->currentScreen() != screen_)
            return;
        // The index moves on before the input is handled. The loop looks up the current screen
        // again each time round, since an input may have changed it.
        deliver(game_.inputs[next_++]);
    }
}

void ReplayPlayer::deliver(const replay::Input& input)
{
    switch (input.kind) {
    case replay::InputKind::Key:
        screen_->onKeyDown(input.code);
        break;
    case replay::InputKind::Background:
        screen_->leaveForBackground();
        break;
    case replay::InputKind::FocusLost:
        (void)screen_->pauseForFocusLoss();
        break;
    }
}

bool ReplayPlayer::finished() const
{
    return screen_ && next_ == game_.inputs.size() && step() >= game_.finalStep;
}

std::string replayTitle(const replay::Replay& game, const std::string& name, double speed, bool held, bool atTheEnd)
{
    std::string text = "Snake Tavrin: replay of a " + DesktopHost::gameTypeName(game.gameType) + " game, level "
        + std::to_string(game.level);
    if (!name.empty())
        text += " (" + name + ")";
    char pace[16];
    std::snprintf(pace, sizeof pace, "%gx", speed);
    // The end wins over the hold, because a watch that reaches its end is held as well. "%g" gives
    // "2x" and "0.125x", without trailing zeros.
    return text + " - " + pace + (atTheEnd ? ", at its end" : held ? ", held" : "");
}
