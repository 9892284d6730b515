// The rules played alone against the whole game: the same keys at the same
// frames give the same snake, food, bonus and score at every frame, on every
// maze and at several levels, for new games, games eaten into, left and
// continued.
#include "GameScreenFixture.h"
#include "game/GameScreenAccess.h"
#include "rules/PlayRules.h"
#include "rules/RandomSource.h"
#include "rules/SavedRecord.h"
#include "shell/SettingsKeys.h"
#include "support/FoodSeeker.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// What the rules hold after a frame, as a test compares it.
struct Snapshot {
    int score;
    int foodCount;
    int foodRow;
    int foodCol;
    int bonusRow;
    int bonusCol;
    int bonusRemaining;
    int animStep;
    bool running;
    bool gameOver;
    int direction;
    int stepParity;
    int pendingTurn;
    std::vector<std::pair<int, int>> points;
    std::vector<std::pair<int, int>> swallowed;
    bool operator==(const Snapshot&) const = default;
};

Snapshot snapshotOf(const GameRules& rules)
{
    Snapshot shot { rules.score, rules.foodCount, rules.foodRow, rules.foodCol, rules.bonusRow, rules.bonusCol,
        rules.bonusRemaining, rules.animStep, rules.running, rules.gameOver, directionNumber(rules.snake->direction),
        rules.snake->stepParity, rules.snake->pendingTurn ? directionNumber(*rules.snake->pendingTurn) : -1, {}, {} };
    for (const auto& point : rules.snake->points)
        shot.points.emplace_back(point->row, point->column);
    for (const auto& meal : rules.snake->swallowed)
        shot.swallowed.emplace_back(meal->row, meal->column);
    return shot;
}

std::string describe(const Snapshot& shot)
{
    std::ostringstream out;
    out << "score " << shot.score << ", foods " << shot.foodCount << ", food (" << shot.foodRow << ", " << shot.foodCol
        << "), bonus (" << shot.bonusRow << ", " << shot.bonusCol << ") at " << shot.bonusRemaining << ", clock "
        << shot.animStep << (shot.running ? ", running" : "") << (shot.gameOver ? ", over" : "") << ", heading "
        << shot.direction << ", parity " << shot.stepParity << ", pending " << shot.pendingTurn << ", snake";
    for (auto [row, column] : shot.points)
        out << " (" << row << ", " << column << ")";
    out << ", meals " << shot.swallowed.size();
    return out.str();
}

// One game as the whole game played it: its start, the keys it got and what
// the rules held after every frame (trace[s] after s frames).
struct PlayedGame {
    GameStart start;
    std::uint64_t randomState = 0;
    std::vector<KeyInput> keys;
    std::vector<Snapshot> trace;
    std::uint64_t endStep = 0;
    bool died = false;
    bool left = false;
};

// How a test game is played: the level and maze, whether the player goes
// for the bonus, when (if ever) it leaves, and the seed of its stray keys.
struct Plan {
    int level;
    int maze;
    bool chaseBonus;
    // Leaves at this frame, or with leaveWithBonus at the first from then
    // on with a bonus target on the field.
    std::optional<std::uint64_t> leaveAt;
    unsigned seed;
    bool leaveWithBonus = false;
};

constexpr std::uint64_t stepLimit = 3600;

} // namespace

class RulesPlayTest : public GameScreenFixture {
protected:
    // Plays the game on display to its end (death, leaving, or the step
    // limit), the player choosing its keys from the state before each frame.
    PlayedGame playWholeGame(const Plan& plan, GameStart start)
    {
        PlayedGame played;
        played.start = std::move(start);
        if (played.start.saved) {
            const SavedRecord::Texts& record = *played.start.saved;
            settings().setMany({ { SettingsKey::snake, record.snake }, { SettingsKey::target, record.target },
                { SettingsKey::btarget, record.btarget }, { SettingsKey::score, record.score },
                { SettingsKey::countTarget, record.countTarget }, { SettingsKey::saved, true } });
        }
        // The generator goes on from test to test in one process; each game
        // starts from a state of its own, so that it is the same game
        // whichever tests ran before it. The replay reads the state back.
        setProcessRandomState(0x5DEECE66DULL * plan.seed + 0x1234ABCD330EULL);
        played.randomState = processRandomState();
        openGame(played.start.saved.has_value());
        std::mt19937 stray(plan.seed);
        played.trace.push_back(snapshotOf(state().rules()));
        for (std::uint64_t step = 0;; ++step) {
            const GameRules& rules = state().rules();
            std::optional<int> key;
            bool leaving = plan.leaveAt && step >= *plan.leaveAt
                && (plan.leaveWithBonus ? rules.hasBonus() : step == *plan.leaveAt);
            if (leaving)
                key = KeyCodes::rightSoftKey;
            else if (!rules.running && !rules.gameOver)
                key = 5; // a continued game waits for any key
            else if (stray() % 40 == 0)
                key = static_cast<int>(stray() % 18) - 8; // any code, 0 and the soft keys included
            else
                key = seekFood(rules, plan.chaseBonus);
            if (key == 0 || (key == KeyCodes::rightSoftKey && !leaving))
                key.reset();
            if (key && !rules.gameOver) {
                played.keys.push_back({ step, *key });
                press(*key);
                if (!game()) {
                    played.left = true;
                    played.endStep = step;
                    return played;
                }
            }
            if (state().rules().gameOver || step == stepLimit) {
                played.died = state().rules().gameOver;
                played.endStep = step;
                return played;
            }
            frames(1);
            played.trace.push_back(snapshotOf(state().rules()));
        }
    }

    // Plays the same start and keys on the rules alone and compares every frame.
    void replayOnTheRules(const PlayedGame& played)
    {
        Lrand48 random(played.randomState);
        std::uint64_t mismatches = 0;
        auto outcome
            = playRules(played.start, played.keys, stepLimit, random, [&](std::uint64_t step, const GameRules& rules) {
                  ASSERT_LT(step, played.trace.size());
                  Snapshot shot = snapshotOf(rules);
                  if (shot != played.trace[step] && mismatches++ == 0)
                      ADD_FAILURE() << "frame " << step << ":\n  game:  " << describe(played.trace[step])
                                    << "\n  rules: " << describe(shot);
              });
        ASSERT_TRUE(outcome) << outcome.error();
        EXPECT_EQ(mismatches, 0u);
        EXPECT_EQ(outcome->steps, played.endStep);
        EXPECT_EQ(outcome->score, played.trace.back().score);
        EXPECT_EQ(outcome->died, played.died);
        EXPECT_EQ(outcome->ended, played.died || played.left);
    }

    SavedRecord::Texts storedRecord()
    {
        auto& store = settings();
        return { store.getString(SettingsKey::snake, ""), store.getString(SettingsKey::target, ""),
            store.getString(SettingsKey::btarget, ""), store.getString(SettingsKey::score, ""),
            store.getString(SettingsKey::countTarget, "") };
    }

    // What the games covered, over all of them.
    int bonusesEaten = 0;
    int bonusesMissed = 0;
    int deaths = 0;

    void count(const PlayedGame& played)
    {
        deaths += played.died;
        for (std::size_t step = 1; step < played.trace.size(); ++step) {
            const Snapshot& before = played.trace[step - 1];
            const Snapshot& after = played.trace[step];
            bool gone
                = before.bonusRow >= 0 && (after.bonusRow != before.bonusRow || after.bonusCol != before.bonusCol);
            if (!gone)
                continue;
            // Eaten: the snake swallowed the target's origin in that frame.
            std::pair<int, int> origin { before.bonusRow, before.bonusCol };
            auto meals = [&](const Snapshot& shot) {
                return std::count(shot.swallowed.begin(), shot.swallowed.end(), origin);
            };
            if (meals(after) > meals(before))
                ++bonusesEaten;
            else if (after.bonusRow < 0)
                ++bonusesMissed;
        }
    }
};

TEST_F(RulesPlayTest, NewGamesOnEveryMazeAndSeveralLevelsPlayTheSameOnTheRulesAlone)
{
    unsigned seed = 1;
    for (int level : { 1, 4, 8, 0 }) {
        for (int maze = 0; maze <= 5; ++maze) {
            for (bool chaseBonus : { true, false }) {
                SCOPED_TRACE("level " + std::to_string(level) + ", maze " + std::to_string(maze)
                    + (chaseBonus ? ", after the bonus" : ", after food only"));
                TearDown();
                SetUp();
                launchWith(level, maze);
                PlayedGame played
                    = playWholeGame({ level, maze, chaseBonus, std::nullopt, seed++ }, { level, maze, {} });
                replayOnTheRules(played);
                count(played);
                if (HasFatalFailure())
                    return;
            }
        }
    }
    // The games went where the rules are subtle: bonuses eaten and let go, deaths.
    EXPECT_GT(bonusesEaten, 0);
    EXPECT_GT(bonusesMissed, 0);
    EXPECT_GT(deaths, 0);
}

TEST_F(RulesPlayTest, LeftAndContinuedGamesPlayTheSameOnTheRulesAlone)
{
    unsigned seed = 100;
    int withBonus = 0;
    for (int maze : { 0, 1, 3, 5 }) {
        for (bool leaveWithBonus : { false, true }) {
            SCOPED_TRACE("maze " + std::to_string(maze) + (leaveWithBonus ? ", left with a bonus" : ", left"));
            TearDown();
            SetUp();
            launchWith(8, maze);
            PlayedGame first = playWholeGame({ 8, maze, true, 700, seed++, leaveWithBonus }, { 8, maze, {} });
            replayOnTheRules(first);
            if (!first.left)
                continue; // died before it could leave
            ASSERT_TRUE(settings().getBool(SettingsKey::saved, false));
            SavedRecord::Texts record = storedRecord();
            withBonus += !record.btarget.empty();
            // Continued from the record, then left again at once or played on.
            for (std::optional<std::uint64_t> leaveAgain :
                { std::optional<std::uint64_t>(0), std::optional<std::uint64_t>() }) {
                settings().setBool(SettingsKey::saved, true);
                PlayedGame next = playWholeGame({ 8, maze, true, leaveAgain, seed++ }, { 8, maze, record });
                replayOnTheRules(next);
                if (leaveAgain) {
                    // Left before it ran: the record stays as it was.
                    EXPECT_TRUE(next.left);
                    EXPECT_EQ(storedRecord().snake, record.snake);
                }
            }
        }
    }
    EXPECT_GT(withBonus, 0) << "no game was left with a bonus target on the field";
}

TEST_F(RulesPlayTest, ARecordThatDoesNotReadStartsANewGameOnTheRulesToo)
{
    launchWith(4, 2);
    GameStart start { 4, 2, SavedRecord::Texts { "03050304", "0509", "", "12", "3" } };
    start.saved->snake = "0305xx04";
    PlayedGame played = playWholeGame({ 4, 2, false, std::nullopt, 7 }, start);
    replayOnTheRules(played);
    EXPECT_GT(played.trace.size(), 1u);
}
