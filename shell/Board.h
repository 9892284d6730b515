// The phone: the single full-screen node with the phone picture, the keypad
// and the display in which one screen is shown at a time.
#pragma once

#include "engine/Layer.h"
#include "engine/Sprite.h"
#include "shell/IScreen.h"

#include <functional>

class Board : public engine::Layer {
public:
    static Board* getInstance();
    // Builds the board, runs init, and publishes it as the single instance.
    static engine::RefPtr<Board> create(float width, float height);
    using Layer::init;
    bool init(float width, float height);
    // The instance is forgotten with the board (a test's engine reset).
    ~Board() override;

    void changeScreen(const engine::RefPtr<IScreen>& screen);
    void submitScore(int score);

    float boardWidth = 0;
    float boardHeight = 0;
    engine::RefPtr<IScreen> currentScreen;
    engine::RefPtr<engine::Sprite> background;
    bool promotionShown = false;
    int pendingScore = 0;
    std::function<void()> uidCallback;
};
