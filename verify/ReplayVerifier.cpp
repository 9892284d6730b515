// A replay played again on the rules, input by input and frame by frame, as
// the game screen hands them over.
#include "verify/ReplayVerifier.h"

#include "rules/GameRules.h"
#include "rules/GameStart.h"
#include "rules/RandomSource.h"

#include <algorithm>
#include <cstddef>
#include <string>

namespace verify {

namespace {

// One frame of the fixed step, as the game runs it.
constexpr double frameSeconds = 1.0 / 60;
// The worth of the food and of a full bonus bar per point of level.
constexpr long long foodPerLevel = 1;
constexpr long long bonusPerLevel = 55;

Verdict refuse(Refusal refusal, std::string reason)
{
    return Verdict { std::nullopt, refusal, "replay: " + std::move(reason), {} };
}

std::string stepText(std::uint32_t step)
{
    return "step " + std::to_string(step);
}

// Refusals that need no play: what the replay says of itself.
std::optional<Verdict> refuseOnItsFace(const replay::Replay& game, const VerifierSettings& settings)
{
    if (game.gameVersion != settings.gameVersion)
        return refuse(Refusal::OtherVersion,
            "it was recorded by version " + game.gameVersion + " of the game, and this server plays version "
                + settings.gameVersion);
    if (game.continued)
        return refuse(Refusal::ContinuedGame,
            "it continues a saved game, whose earlier part is not in it, so it cannot be verified");
    if (game.ending != replay::Ending::Died)
        return refuse(Refusal::UnfinishedGame, "the game was left and saved, not finished, so its score is not final");
    if (game.level < firstLevel || game.level > lastLevel)
        return refuse(Refusal::NotStartable,
            "level " + std::to_string(game.level) + " is not one the game starts (" + std::to_string(firstLevel)
                + " to " + std::to_string(lastLevel) + ")");
    if (game.gameType < 0 || game.gameType >= gameTypeCount)
        return refuse(Refusal::NotStartable,
            "game type " + std::to_string(game.gameType) + " is not one the game starts (0 to "
                + std::to_string(gameTypeCount - 1) + ")");
    if (game.finalStep > settings.longestGame)
        return refuse(Refusal::TooLong,
            "it lasts " + std::to_string(game.finalStep) + " steps, more than the "
                + std::to_string(settings.longestGame) + " this server plays again");
    if (game.finalScore < 0 || game.finalScore > replay::highestScore)
        return refuse(Refusal::OutOfReach,
            "a score of " + std::to_string(game.finalScore) + " is beyond what the game reaches ("
                + std::to_string(replay::highestScore) + ")");
    std::size_t keys = static_cast<std::size_t>(std::count_if(game.inputs.begin(), game.inputs.end(),
        [](const replay::Input& input) { return input.kind == replay::InputKind::Key; }));
    long long reachable = reachableScore(game.level, game.finalStep, keys);
    if (game.finalScore > reachable)
        return refuse(Refusal::OutOfReach,
            "a score of " + std::to_string(game.finalScore) + " cannot be reached in " + std::to_string(game.finalStep)
                + " steps with " + std::to_string(keys) + " keys (at most " + std::to_string(reachable) + ")");
    // A death claimed long after the last input needs no play: the snake
    // would have died soon after it, or it is still alive for good.
    std::uint32_t lastInput = game.inputs.empty() ? 0 : game.inputs.back().step;
    std::uint32_t latest = lastInput + longestRunWithoutInput(game.level);
    if (game.finalStep > latest)
        return refuse(Refusal::NotReproduced,
            "with no input after " + stepText(lastInput) + " the snake dies by " + stepText(latest)
                + " or is still alive for good, and the replay says it died at " + stepText(game.finalStep));
    return std::nullopt;
}

// Writes down what the rules did: each heading the snake takes and each
// pause and resume, when it took effect.
class TraceRecorder {
public:
    TraceRecorder(const replay::Replay& game, const GameRules& rules)
        : rules_(rules)
        , heading_(rules.snake->direction)
        , running_(rules.running)
    {
        trace_.generatorState = game.generatorState;
        trace_.level = rules.level;
        // The rules build a maze for types 1 to 5 and an open field for any other.
        trace_.maze = game.gameType >= 1 && game.gameType < gameTypeCount ? game.gameType : 0;
    }

    void look(std::uint32_t step, TracePhase phase)
    {
        if (rules_.snake->direction != heading_) {
            heading_ = rules_.snake->direction;
            trace_.entries.push_back({ step, phase, static_cast<TraceEvent>(directionNumber(heading_)) });
        }
        if (rules_.running != running_ && !rules_.gameOver) {
            running_ = rules_.running;
            trace_.entries.push_back({ step, phase, running_ ? TraceEvent::Resumed : TraceEvent::Paused });
        }
    }

    std::string finished(std::uint32_t deathStep, int score)
    {
        trace_.deathStep = deathStep;
        trace_.score = score;
        return encodeTrace(trace_);
    }

private:
    const GameRules& rules_;
    GameTrace trace_;
    Direction heading_;
    bool running_;
};

// Plays the game to its claimed end, and says where it differs.
Verdict play(const replay::Replay& game)
{
    Lrand48 random(game.generatorState);
    GameRules rules(random);
    rules.startGame(GameStart { game.level, game.gameType, std::nullopt });
    TraceRecorder trace(game, rules);
    std::size_t next = 0;
    for (std::uint32_t step = 0;; ++step) {
        // The inputs of a step arrive before its frame, after the frames so far.
        for (; next < game.inputs.size() && game.inputs[next].step == step; ++next) {
            const replay::Input& input = game.inputs[next];
            if (rules.gameOver)
                return refuse(Refusal::NotReproduced,
                    "input " + std::to_string(next + 1) + " comes at " + stepText(step) + ", after the snake died");
            switch (input.kind) {
            case replay::InputKind::Key:
                if (rules.onKeyDown(input.code))
                    return refuse(Refusal::NotReproduced, "the game is left at " + stepText(step) + ", by a key");
                break;
            case replay::InputKind::Background:
                return refuse(Refusal::NotReproduced, "the game is left at " + stepText(step) + ", for the background");
            case replay::InputKind::FocusLost:
                rules.pauseInPlace();
                break;
            }
            trace.look(step, TracePhase::Inputs);
        }
        if (rules.gameOver) {
            if (step != game.finalStep)
                return refuse(Refusal::NotReproduced,
                    "the snake dies at " + stepText(step) + ", and the replay says at " + stepText(game.finalStep));
            if (next != game.inputs.size())
                return refuse(Refusal::NotReproduced,
                    "input " + std::to_string(next + 1) + " comes after the snake died at " + stepText(step));
            if (rules.score != game.finalScore)
                return refuse(Refusal::NotReproduced,
                    "the game scores " + std::to_string(rules.score) + ", and the replay says "
                        + std::to_string(game.finalScore));
            return Verdict { VerifiedGame { rules.score, game.gameType, game.level, step }, Refusal::Unreadable, {},
                trace.finished(step, rules.score) };
        }
        if (step == game.finalStep)
            return refuse(Refusal::NotReproduced,
                "the snake is still alive at " + stepText(step) + ", where the replay says it died");
        rules.advance(frameSeconds);
        trace.look(step, TracePhase::Frame);
    }
}

} // namespace

long long reachableScore(int level, std::uint32_t steps, std::size_t keys)
{
    // The points are counted with the level clamped so, in the rules too.
    long long pointsLevel = std::clamp(level, 0, 9);
    double seconds = static_cast<double>(steps) * frameSeconds;
    // One tick more than fit, for the first one and for rounding.
    long long ticks = static_cast<long long>(seconds / GameRules::tickIntervalForLevel(level)) + 2;
    long long moves = ticks + static_cast<long long>(keys);
    return moves * pointsLevel * (foodPerLevel + bonusPerLevel);
}

std::uint32_t longestRunWithoutInput(int level)
{
    constexpr long long lap = std::max(GameRules::rowCount, GameRules::columnCount);
    // One move for a turn still pending, then at most one lap before each
    // of the meals that make the snake longer than its lap, and one more.
    constexpr long long moves = 4 * (1 + (lap + 2) * lap);
    // A tick takes whole frames: one more than fit, for rounding.
    long long framesPerTick = static_cast<long long>(GameRules::tickIntervalForLevel(level) / frameSeconds) + 2;
    return static_cast<std::uint32_t>(moves * GameRules::animationSteps * framesPerTick);
}

std::optional<Verdict> refusalOnItsFace(const replay::Replay& replay, const VerifierSettings& settings)
{
    return refuseOnItsFace(replay, settings);
}

Verdict verifyReplay(std::string_view bytes, const VerifierSettings& settings)
{
    engine::Result<replay::Replay> read = replay::decode(bytes);
    if (!read)
        return Verdict { std::nullopt, Refusal::Unreadable, read.error(), {} };
    return verifyReplay(*read, settings);
}

Verdict verifyReplay(const replay::Replay& game, const VerifierSettings& settings)
{
    if (std::optional<Verdict> refused = refuseOnItsFace(game, settings))
        return *refused;
    return play(game);
}

} // namespace verify
