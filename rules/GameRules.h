// The game's rules without its scene: the snake on the 8 x 16 field, the
// maze, food and the bonus target, the tick loop and the bonus timers, the
// score, and the start of a new or a continued game. The game screen drives
// them frame by frame and draws what they report; a verifier runs them alone
// and gets the same game, step for step.
//
// Time. advance() steps one frame. The tick, the bonus countdown and the
// bonus lifetime keep time as the engine's actions do, in that order within
// a frame; a timer started while a frame is stepped first runs in the next.
// Random numbers come from the RandomSource given at construction.
#pragma once

#include "engine/Ref.h"
#include "engine/Result.h"
#include "rules/CellKind.h"
#include "rules/GameRulesListener.h"
#include "rules/GameStart.h"
#include "rules/MPoint.h"
#include "rules/RandomSource.h"
#include "rules/RuleTimer.h"
#include "rules/SavedRecord.h"
#include "rules/Snake.h"
#include "rules/SnakeListener.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

class GameRules final : public SnakeListener {
public:
    static constexpr int rowCount = MPoint::rowCount;
    static constexpr int columnCount = MPoint::columnCount;
    // Placeholders of foodRow/foodCol and bonusRow/bonusCol.
    static constexpr int noItemYet = -1;
    static constexpr int bonusRemoved = -2;
    // The countdown of a full bonus bar: one step per column of its 46 after the first.
    static constexpr int fullCountdown = 45;
    // Sub-steps of the body's animation between two regular moves.
    static constexpr int animationSteps = 6;
    // What a game may reach or a stored game claim: far beyond any game
    // played (a food is worth at most 9 points and a bonus 495), and far
    // below where the sums overflow.
    static constexpr int highestScore = 99'999'999;
    static constexpr int highestFoodCount = 99'999'999;

    // The random source must outlive the rules.
    explicit GameRules(RandomSource& random = ProcessRandom::instance());
    GameRules(const GameRules&) = delete;
    GameRules& operator=(const GameRules&) = delete;
    // The snake goes before the wall points it borrows.
    ~GameRules() override;

    // Not owned; may be null.
    void setListener(GameRulesListener* listener) { listener_ = listener; }

    // Sets up a new game, or continues start.saved (waiting for a key) when
    // that record reads; a record that does not read starts a new game.
    // Answers whether the saved game was continued.
    bool startGame(const GameStart& start);
    // Reads a saved record into the fresh snake and the state; fails,
    // changing nothing, on a snake record that saving cannot have written.
    [[nodiscard]] engine::Result<void> loadSnake(const SavedRecord::Texts& record);
    // The record of the game as it stands.
    SavedRecord::Texts savedRecord() const;

    // One frame of `seconds`: the tick timer, then the bonus countdown, then
    // the bonus lifetime.
    void advance(double seconds);
    // A key code; answers whether it leaves the game (the right soft key),
    // which is for the caller to do. Before a continued game runs, every
    // other key starts it; after death every key is ignored.
    [[nodiscard]] bool onKeyDown(int code);
    // Runs the loop of a continued game, and the timers of its restored bonus.
    void start();
    // The game stops where it is and waits for a key as a continued game does.
    void pauseInPlace();
    // (Re)starts the tick timer: the first tick comes one interval from now.
    void doAnimation();

    // One tick: the body's clock advances, and when it comes round to 0 the
    // snake makes a regular step.
    void tick();
    // Places the next food, and with the 6th, 11th, ... one a bonus target first.
    void nextTarget();
    // Takes the field as it is drawn now, which restarts the six-tick clock.
    void updateUi();
    // With row < 0 a new target at a random place with a full bar, otherwise
    // the restored target at (row, column) with the given countdown.
    void nextBigTarget(int row, int column, int remaining);
    void removeBigTarget();
    // The bonus countdown and lifetime stop where they are.
    void stopBonusTimers();
    void createMap(int gameType);

    void onDie() override;
    void onTurn() override;

    bool hasFood() const { return foodRow >= 0 && foodCol >= 0; }
    bool hasBonus() const { return bonusRow >= 0 && bonusCol >= 0; }
    // Whether any timer runs, so that frames change anything.
    bool hasTimers() const;
    // Frames stepped since the game started.
    std::uint64_t frames() const { return frame_; }

    // The time between two ticks at a stored level, in single precision.
    static float tickIntervalForLevel(int level);
    // What the bonus target is worth with the bar at `remaining`.
    static int bonusPoints(int level, int remaining);

    engine::RefPtr<Snake> snake;
    // The maze; the snake's walls borrow these points.
    std::vector<engine::RefPtr<MPoint>> wallPoints;
    int foodRow = noItemYet;
    int foodCol = noItemYet;
    // The bonus target's lower-left cell.
    int bonusRow = noItemYet;
    int bonusCol = noItemYet;
    int foodCount = 0;
    int score = 0;
    float tickInterval = 0;
    int level = 0;
    // False while a continued game waits for its first key, and after death.
    bool running = false;
    bool pausedInPlace = false;
    // From death on every key is ignored.
    bool gameOver = false;
    // The bonus bar exists from the first target of a game on; its countdown
    // goes on below 0 after it has run out.
    bool hasBonusBar = false;
    int bonusRemaining = fullCountdown;
    // The body cells' animation clock, 0 to 5.
    int animStep = 0;
    // [row][column]: what each body cell shows after the last redraw, and the walls.
    std::array<std::array<int, columnCount>, rowCount> bodyKinds {};
    std::array<std::array<bool, columnCount>, rowCount> isWall {};

private:
    // The food and the bonus under the head after a step; sounds only on
    // regular steps.
    void eatUnderHead(bool withSound);
    void eatBonus(bool withSound);
    void startBonusTimers();
    void countDown();
    void clearField();
    // The level points are counted with: the levels 1 to 8, and any other
    // stored value as the nearest of 0 and 9 (so that a level of two
    // thousand million cannot overflow the score).
    int pointsLevel() const { return std::clamp(level, 0, 9); }
    static std::size_t at(int value) { return static_cast<std::size_t>(value); }

    RandomSource& random_;
    GameRulesListener* listener_ = nullptr;
    RuleTimer tickTimer_;
    RuleTimer countdownTimer_;
    RuleTimer lifetimeTimer_;
    std::uint64_t frame_ = 0;
};
