// A launched board with a game screen on display, and a clock that counts the
// game's ticks: ticks come every tickInterval from the moment the loop was
// (re)started, so the fixture runs frames up to a given tick.
#pragma once

#include "engine/Director.h"
#include "game/GameScreenAccess.h"
#include "support/GameFixture.h"

#include <string>
#include <vector>

struct Cell {
    int row;
    int column;
    bool operator==(const Cell&) const = default;
};

inline void PrintTo(const Cell& cell, std::ostream* out)
{
    *out << "(" << cell.row << ", " << cell.column << ")";
}

class GameScreenFixture : public GameFixture {
protected:
    // Settings for the game are written before the board reads them.
    void launchWith(int level, int gameType)
    {
        settings().setInt("level", level);
        settings().setInt("gametype", gameType);
        launch();
        // Past the board's delayed banner calls, so that the host hears only the game.
        advance(0.25);
        host().takeCalls();
    }

    // A game screen built and installed as the menu does it.
    GameScreen* openGame(bool resume)
    {
        auto screen = GameScreen::create(resume);
        EXPECT_TRUE(screen);
        board()->changeScreen(screen);
        loopStartedNow();
        sounds().takePlayed();
        host().takeCalls();
        return screen.get();
    }

    GameScreen* game() const { return screenAs<GameScreen>(); }
    GameScreenAccess state() const { return GameScreenAccess(*game()); }

    // Call right after something ran doAnimation outside a frame.
    void loopStartedNow()
    {
        loopOrigin_ = engine::Director::instance().time();
        ticksRun_ = 0;
    }

    // Runs frames until `count` more ticks have fired.
    void ticks(int count)
    {
        ticksRun_ += count;
        double interval = static_cast<double>(state().tickInterval());
        auto& director = engine::Director::instance();
        while (director.time() - loopOrigin_ < ticksRun_ * interval - 1e-9)
            frames(1);
    }

    // A key press as the board hands it over.
    void press(int code) { board()->currentScreen()->onKeyDown(code); }

    Cell head() const { return { state().snake()->points.front()->row, state().snake()->points.front()->column }; }

    std::vector<Cell> body() const
    {
        std::vector<Cell> cells;
        for (auto& point : state().snake()->points)
            cells.push_back({ point->row, point->column });
        return cells;
    }

    // Replaces the snake's body and heading, and redraws the field.
    void placeSnake(const std::vector<Cell>& cells, Direction direction)
    {
        std::vector<engine::RefPtr<MPoint>> points;
        for (Cell cell : cells)
            points.push_back(MPoint::create(cell.row, cell.column));
        state().snake()->setListPoint(points);
        state().snake()->direction = direction;
        game()->updateUi();
    }

    void placeFood(Cell cell)
    {
        state().foodRow() = cell.row;
        state().foodCol() = cell.column;
        game()->updateUi();
    }

    // Every body cell taken, as by a snake that leaves no room for anything.
    void fillField()
    {
        for (int row = 0; row < GameScreen::rowCount; ++row)
            for (int column = 0; column < GameScreen::columnCount; ++column)
                state().rules().bodyKinds[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)]
                    = SNode::kindVertical;
    }

    SNode& bodyCell(int row, int column) const
    {
        return *state().bodyCells()[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
    }
    SNode& itemCell(int row, int column) const
    {
        return *state().itemCells()[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
    }

    int ticksRun() const { return ticksRun_; }

private:
    double loopOrigin_ = 0;
    int ticksRun_ = 0;
};
