// Games played on the rules alone and written down as a recording game
// writes them, for the verifier's tests and its benchmark: a food seeker
// plays, then coils the snake into itself, so that every game dies.
#pragma once

#include "FoodSeeker.h"
#include "replay/Replay.h"
#include "rules/GameRules.h"
#include "rules/KeyCodes.h"
#include "rules/RandomSource.h"

#include <cstdint>
#include <optional>
#include <string>

// No test game lasts this long: a grown snake coiling into itself dies in
// seconds (a snake of four or fewer cells coils for ever).
inline constexpr std::uint32_t rulesGameFrameLimit = 40'000;

// How a test game is played: the player seeks food for `seekingFrames`, then
// turns left again and again until the snake runs into itself. With
// `focusLostAt`, the window loses the focus at that frame, and the player
// starts the game again with a digit 60 frames later.
struct RulesGamePlan {
    int level = 8;
    int gameType = 0;
    std::uint64_t generatorState = 0x1234ABCD330E;
    std::uint32_t seekingFrames = 2400;
    std::optional<std::uint32_t> focusLostAt {};
};

inline Direction turnedLeft(Direction heading)
{
    switch (heading) {
    case Direction::up:
        return Direction::left;
    case Direction::left:
        return Direction::down;
    case Direction::down:
        return Direction::right;
    case Direction::right:
        break;
    }
    return Direction::up;
}

// Plays the game on the rules as the game screen hands it its inputs, and
// writes down what a recording game would.
inline replay::Replay recordGameOnRules(const RulesGamePlan& plan, const std::string& gameVersion)
{
    replay::Replay game;
    game.gameVersion = gameVersion;
    game.generatorState = plan.generatorState;
    game.level = plan.level;
    game.gameType = plan.gameType;
    Lrand48 random(plan.generatorState);
    GameRules rules(random);
    rules.startGame(GameStart { plan.level, plan.gameType, std::nullopt });
    std::optional<int> lastKey;
    for (std::uint32_t step = 0; step < rulesGameFrameLimit && !rules.gameOver; ++step) {
        if (plan.focusLostAt && step == *plan.focusLostAt) {
            game.inputs.push_back({ step, replay::InputKind::FocusLost, 0 });
            rules.pauseInPlace();
        } else if (plan.focusLostAt && step == *plan.focusLostAt + 60) {
            game.inputs.push_back({ step, replay::InputKind::Key, 5 });
            (void)rules.onKeyDown(5);
        } else if (step >= plan.seekingFrames) {
            // Turning the same way again and again coils a grown snake into itself.
            if ((step - plan.seekingFrames) % 12 == 0) {
                int key = KeyCodes::padCodeFor(turnedLeft(rules.snake->direction));
                game.inputs.push_back({ step, replay::InputKind::Key, key });
                (void)rules.onKeyDown(key);
            }
        } else {
            // A player presses once for a turn, not at every frame.
            std::optional<int> key = seekFood(rules, true);
            if (key && key != lastKey) {
                game.inputs.push_back({ step, replay::InputKind::Key, *key });
                (void)rules.onKeyDown(*key);
            }
            lastKey = key;
        }
        if (rules.gameOver) {
            game.finalStep = step;
            break;
        }
        rules.advance(1.0 / 60);
        game.finalStep = step + 1;
    }
    game.finalScore = rules.score;
    // A game still going at the limit is not one that died; the verifier
    // refuses it as it stands.
    game.ending = rules.gameOver ? replay::Ending::Died : replay::Ending::Left;
    return game;
}

// A key the rules ignore, put into a recorded game before the inputs of
// `step`: the same game, told in other bytes.
inline replay::Replay withKeyAdded(replay::Replay game, std::uint32_t step, int code)
{
    auto at = game.inputs.begin();
    while (at != game.inputs.end() && at->step < step)
        ++at;
    game.inputs.insert(at, { step, replay::InputKind::Key, code });
    return game;
}

// Edits of a recorded game that change nothing the rules do: the keys a
// game ignores (one mid-game; the snake heads right before its first
// input, so a right key then goes its way and a left key reverses it).
struct NoOpEdit {
    const char* name;
    replay::Replay (*edit)(const replay::Replay&);
};
inline const NoOpEdit noOpEdits[] = {
    { "a 5", [](const replay::Replay& game) { return withKeyAdded(game, game.finalStep / 2, 5); } },
    { "a -5", [](const replay::Replay& game) { return withKeyAdded(game, game.finalStep / 2, -5); } },
    { "the settings key", [](const replay::Replay& game) { return withKeyAdded(game, game.finalStep / 3, -7); } },
    { "the leaderboard key", [](const replay::Replay& game) { return withKeyAdded(game, game.finalStep / 4, -8); } },
    { "a key of the heading", [](const replay::Replay& game) { return withKeyAdded(game, 0, 6); } },
    { "a reversal", [](const replay::Replay& game) { return withKeyAdded(game, 0, KeyCodes::left); } },
    { "several",
        [](const replay::Replay& game) {
            return withKeyAdded(withKeyAdded(withKeyAdded(game, 0, 4), game.finalStep / 2, 5), game.finalStep - 1, -8);
        } },
};
