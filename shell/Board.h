// The phone: the single full-screen node with the phone picture, the keypad
// and the direction pad, and the display in which one screen is shown at a
// time. It listens to every control and is the only router of key presses
// to the current screen.
#pragma once

#include "engine/Event.h"
#include "engine/Layer.h"
#include "engine/Sprite.h"
#include "shell/ArrowButtonListener.h"
#include "shell/GamePadListener.h"
#include "shell/IScreen.h"
#include "shell/MButton.h"
#include "shell/OnClickListener.h"

#include <functional>
#include <string>

class Board : public engine::Layer, public OnClickListener, public GamePadListener, public ArrowButtonListener {
public:
    // Null until create has returned, so null during the whole start-up.
    static Board* getInstance();
    // Builds the board, runs init, and publishes it as the single instance.
    static engine::RefPtr<Board> create(float width, float height);
    using Layer::init;
    // The start-up sequence: sounds, background, keypad, the first screen
    // and the banner-hiding calls. Always true.
    bool init(float width, float height);
    // The instance is forgotten with the board (a test's engine reset).
    ~Board() override;

    // Installs a screen whose own init has run; the old one is hidden at
    // once and removed at the next action update.
    void changeScreen(const engine::RefPtr<IScreen>& screen);
    void submitScore(int score);

    // The keypad of the layout in force, built once.
    void createButton();
    // A key at an offset from the phone picture's lower-left corner; null,
    // with a log line naming the file, when an image cannot be loaded.
    MButton* addButton(engine::Vec2 offset, int code, const std::string& normalImage, const std::string& pressedImage);
    // A single-image key, tinted while pressed, at a position on the board.
    MButton* addButtonByImage(engine::Vec2 position, int code, const std::string& image);

    void onClick(engine::Node* node) override;
    void onClickArrow(int direction) override;
    void onPadLeft() override;
    void onPadRight() override;
    void onPadUp() override;
    void onPadDown() override;
    // The hardware back key ends the application from the main menu.
    void onKeyReleased(engine::KeyCode keyCode, engine::Event& event);

    float boardWidth = 0;
    float boardHeight = 0;
    engine::RefPtr<IScreen> currentScreen;
    // The phone picture, standard layout only; null when it cannot be loaded.
    engine::RefPtr<engine::Sprite> background;
    bool promotionShown = false;
    int pendingScore = 0;
    std::function<void()> uidCallback;

private:
    void createBackground();
    void createStandardKeypad();
    void createIosKeypad();
    // Where key offsets are measured from: the picture's lower-left corner.
    engine::Vec2 backgroundOrigin() const;
    void sendKey(int code);
};
