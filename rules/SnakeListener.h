// What the snake reports to the game's rules that drive it.
#pragma once

class SnakeListener {
public:
    virtual ~SnakeListener() = default;

    // The head has entered a body cell or a wall; the snake is not stepped again.
    virtual void onDie() = 0;
    // A turn was carried out as a step; called even right after onDie.
    virtual void onTurn() = 0;
};
