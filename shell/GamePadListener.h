// The four directions of a game controller's pad; no sound is played for them.
#pragma once

class GamePadListener {
public:
    virtual ~GamePadListener() = default;
    virtual void onPadLeft() = 0;
    virtual void onPadRight() = 0;
    virtual void onPadUp() = 0;
    virtual void onPadDown() = 0;
};
