// The phone: the single full-screen node with the phone picture, the keypad
// and the direction pad, and the display in which one screen is shown at a
// time. It listens to every control and is the only router of key presses
// to the current screen.
#pragma once

#include "engine/Event.h"
#include "engine/HttpClient.h"
#include "engine/Layer.h"
#include "engine/Sprite.h"
#include "shell/ArrowButtonListener.h"
#include "shell/CrossPromotionListener.h"
#include "shell/GamePadListener.h"
#include "shell/IScreen.h"
#include "shell/MButton.h"
#include "shell/OnClickListener.h"
#include "shell/PromotionOverlay.h"
#include "shell/ServerConversations.h"

#include <map>
#include <optional>
#include <string>

class ArrowButton;

class Board : public engine::Layer,
              public OnClickListener,
              public CrossPromotionListener,
              public GamePadListener,
              public ArrowButtonListener {
public:
    // Null until create has returned, so null during the whole start-up.
    static Board* getInstance();
    // Builds the board, runs init, and publishes it as the single instance.
    static engine::RefPtr<Board> create(float width, float height);
    using Layer::init;
    // The start-up sequence: the promotion overlay, the ads switch, sounds,
    // background, keypad, the first screen and the banner-hiding calls.
    // Always true.
    bool init(float width, float height);
    // The instance is forgotten with the board (a test's engine reset).
    ~Board() override;

    // Installs a screen whose own init has run; the old one is hidden at
    // once and removed at the next action update. A promotion image that is
    // ready and not yet shown is shown over any screen but the game.
    void changeScreen(const engine::RefPtr<IScreen>& screen);

    // The score of a finished game goes to the game server, under a player
    // id that is fetched first when none is stored; with a replay, the
    // replay follows the score's update. The conversations with the server
    // live in the online side.
    void submitScore(int score);
    void submitScore(int score, std::optional<std::string> replay);

    // The promotion overlay's hooks: a downloaded image is shown at once
    // unless a game is on; a touch on the overlay opens its link.
    void onAdsSuccess() override;
    void onGoInstall(std::string link) override;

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
    // The hardware back key closes the promotion when it is shown, and
    // otherwise ends the application from the main menu.
    void onKeyReleased(engine::KeyCode keyCode, engine::Event& event);

    // Where a touch presses the control that sends `code`, in world points:
    // the centre of its key, or a point well inside the direction pad's arm.
    // Empty when no control sends it (a key left out for a missing image,
    // the pad in the iOS layout).
    std::optional<engine::Vec2> controlCentreForKeyCode(int code) const;

    // The visible area the board was made for, in points.
    float boardWidth() const { return boardWidth_; }
    float boardHeight() const { return boardHeight_; }
    // The screen in the display; null only until the first is installed.
    const engine::RefPtr<IScreen>& currentScreen() const { return currentScreen_; }
    // The phone picture, standard layout only; null when it cannot be loaded.
    const engine::RefPtr<engine::Sprite>& background() const { return background_; }
    // The promotion overlay, above everything else on the board; null when
    // it cannot be built.
    const engine::RefPtr<PromotionOverlay>& promotion() const { return promotion_; }
    // The board has had the overlay show its image in this run.
    bool promotionShown() const { return promotionShown_; }
    // The score handed to the last submitScore.
    int pendingScore() const;

private:
    // The reply fuzz target hands the replies' handlers any body.
    friend struct BoardReplies;

    // Asks the game server whether its ads switch is on; a yes is kept.
    void sendCheckAds();
    // The replies of the player-id request, the score update (not looked at)
    // and the ads switch, as the online side handles them.
    void getUidSuccess(engine::HttpClient* client, const engine::HttpResponse* response);
    void submitScoreSuccess(engine::HttpClient* client, const engine::HttpResponse* response);
    void sendCheckAdsSuccess(engine::HttpClient* client, const engine::HttpResponse* response);

    void createPromotion(float width, float height);
    void createBackground();
    void createStandardKeypad();
    void createIosKeypad();
    // Where key offsets are measured from: the picture's lower-left corner.
    engine::Vec2 backgroundOrigin() const;
    void sendKey(int code);

    // The keypad as built, by the code each key sends; the pad, if any. The
    // board's own children: they live as long as the board.
    std::map<int, MButton*> keysByCode_;
    ArrowButton* pad_ = nullptr;

    float boardWidth_ = 0;
    float boardHeight_ = 0;
    engine::RefPtr<IScreen> currentScreen_;
    engine::RefPtr<engine::Sprite> background_;
    engine::RefPtr<PromotionOverlay> promotion_;
    bool promotionShown_ = false;
    // Made before anything of the start-up talks to the game server.
    engine::RefPtr<ServerConversations> server_;
};
