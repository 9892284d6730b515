#include "shell/Board.h"

#include "engine/Action.h"
#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/Settings.h"
#include "host/WebLink.h"
#include "rules/KeyCodes.h"
#include "shell/ArrowButton.h"
#include "shell/BoardParts.h"
#include "shell/KeypadLayout.h"
#include "shell/NativeUtil.h"
#include "shell/Scale.h"
#include "shell/SettingsKeys.h"
#include "shell/SoundEffects.h"

#include <cassert>
#include <chrono>

namespace {

Board* instance = nullptr;

// The game's promotion id, and the z-order that keeps the overlay above the
// display, the keypad and every screen.
constexpr const char* promotionGameId = "1";
constexpr int promotionZOrder = 1000;

// The phone picture is drawn 720 design units wide; used to place the keys
// where the picture would stand when it cannot be loaded.
constexpr float phonePictureWidth = 720;

engine::Vec2 scaled(engine::Vec2 designUnits)
{
    return { scalef(designUnits.x), scalef(designUnits.y) };
}

} // namespace

Board* Board::getInstance()
{
    return instance;
}

Board::~Board()
{
    if (instance == this)
        instance = nullptr;
}

engine::RefPtr<Board> Board::create(float width, float height)
{
    auto board = engine::createInitialized<Board>(width, height);
    instance = board.get();
    return board;
}

bool Board::init(float width, float height)
{
    auto keys = engine::KeyboardListener::create();
    keys->onKeyReleased = [this](engine::KeyCode key, engine::Event& event) { onKeyReleased(key, event); };
    engine::Director::instance().eventDispatcher().addListenerWithSceneGraphPriority(keys, this);
    // The one place that configures the client; its read time-out stays as it is.
    engine::Director::instance().httpClient().setConnectTimeout(std::chrono::seconds(15));
    if (!Layer::init())
        return false;
    server_ = BoardParts::instance().createServerConversations();
    assert(server_);
    createPromotion(width, height);
    boardWidth_ = width;
    boardHeight_ = height;
    NativeUtil::hideBannerAds();
    if (!engine::Settings::instance().get(SettingsKey::ads))
        sendCheckAds();
    for (const char* effect : SoundEffect::all)
        preloadSound(effect);
    createBackground();
    createButton();
    currentScreen_ = nullptr;
    if (auto menu = BoardParts::instance().createMenuScreen())
        changeScreen(menu);
    else
        LOG_ERROR("board: the main menu could not be built; the display stays empty");
    NativeUtil::hideBannerAds();
    // The host may put its banner up only after these first calls, so it is
    // asked again a little later, twice.
    for (double delay : { 0.1, 0.2 })
        runAction(engine::Sequence::create(
            engine::Delay::create(delay), engine::CallBack::create([] { NativeUtil::hideBannerAds(); })));
    return true;
}

void Board::createPromotion(float width, float height)
{
    promotion_ = BoardParts::instance().createPromotion(width, height);
    if (!promotion_) {
        LOG_ERROR("board: the promotion overlay could not be built; no promotion is shown");
        return;
    }
    addChild(promotion_, promotionZOrder);
    promotion_->listener = this;
    promotion_->request(promotionGameId);
}

void Board::createBackground()
{
    if (isIosLayout()) {
        addChild(engine::ColorLayer::create({ 33, 33, 33, 255 }, boardWidth_, boardHeight_));
        return;
    }
    background_ = engine::Sprite::create("Snake_0034_Background.png");
    if (!background_) {
        LOG_WARNING("board: cannot load \"Snake_0034_Background.png\"; the phone is drawn without its picture");
        return;
    }
    background_->setAnchorPoint({ 0, 0 });
    background_->setPosition(boardWidth_ / 2 - background_->contentSize().width / 2, 0);
    addChild(background_, 0);
}

engine::Vec2 Board::backgroundOrigin() const
{
    if (background_)
        return background_->position();
    return { boardWidth_ / 2 - scalef(phonePictureWidth) / 2, 0 };
}

void Board::createButton()
{
    if (isIosLayout())
        createIosKeypad();
    else
        createStandardKeypad();
}

void Board::createStandardKeypad()
{
    auto pad = ArrowButton::create();
    pad->setPosition(backgroundOrigin() + scaled(padOffset));
    pad->setListener(this);
    addChild(pad);
    pad_ = pad.get();
    for (const KeypadKey& key : standardKeys) {
        MButton* button = addButton(scaled(key.offset), key.code, key.normalImage, key.pressedImage);
        if (!button)
            continue;
        button->hitInsetLeft = scalef(key.insetLeft);
        button->hitInsetRight = scalef(key.insetRight);
        button->hitInsetTop = scalef(key.insetTop);
        button->hitInsetBottom = scalef(key.insetBottom);
    }
}

void Board::createIosKeypad()
{
    for (const IosKey& key : iosKeys)
        addButtonByImage({ boardWidth_ / 2 + scalef(key.dx), scalef(key.y) }, key.code, key.image);
}

MButton* Board::addButton(
    engine::Vec2 offset, int code, const std::string& normalImage, const std::string& pressedImage)
{
    // Loading the pressed image now tells a missing one at start-up instead
    // of at the first press, and spares that press the decoding.
    auto button = MButton::create(normalImage, pressedImage);
    if (!button || !engine::Director::instance().textureCache().load(pressedImage)) {
        LOG_WARNING(
            "keypad: key %d is left out: cannot load \"%s\"", code, (button ? pressedImage : normalImage).c_str());
        return nullptr;
    }
    button->setPosition(backgroundOrigin() + offset);
    button->setTag(code);
    button->setOnClickListener(this);
    addChild(button, 0);
    keysByCode_.emplace(code, button.get());
    return button.get();
}

MButton* Board::addButtonByImage(engine::Vec2 position, int code, const std::string& image)
{
    auto button = MButton::create(image, "");
    if (!button) {
        LOG_WARNING("keypad: key %d is left out: cannot load \"%s\"", code, image.c_str());
        return nullptr;
    }
    button->setPosition(position);
    button->setTag(code);
    button->setOnClickListener(this);
    addChild(button, 0);
    keysByCode_.emplace(code, button.get());
    return button.get();
}

void Board::changeScreen(const engine::RefPtr<IScreen>& screen)
{
    // A screen whose set-up failed (its dot image is missing) is no screen:
    // the one on display stays rather than leaving the board without one.
    if (!screen) {
        LOG_ERROR("board: the next screen could not be built; the current one stays");
        return;
    }
    if (currentScreen_)
        currentScreen_->startRemove();
    currentScreen_ = screen;
    screen->setScale(displayScale());
    screen->setAnchorPoint({ 0.5f, 0.5f });
    screen->setAnchorAffectsPosition(true);
    screen->setPosition(boardWidth_ / 2 - scalef(3), scalef(910));
    addChild(screen, 0);
    if (promotion_ && promotion_->imageReady && !promotionShown_ && !screen->isGameScreen()) {
        promotion_->showAds();
        promotionShown_ = true;
    }
}

void Board::submitScore(int score)
{
    submitScore(score, std::nullopt);
}

void Board::submitScore(int score, std::optional<std::string> replay)
{
    server_->submitScore(score, std::move(replay));
}

void Board::getUidSuccess(engine::HttpClient* client, const engine::HttpResponse* response)
{
    server_->getUidSuccess(client, response);
}

void Board::submitScoreSuccess(engine::HttpClient* client, const engine::HttpResponse* response)
{
    server_->submitScoreSuccess(client, response);
}

void Board::sendCheckAds()
{
    server_->sendCheckAds();
}

void Board::sendCheckAdsSuccess(engine::HttpClient* client, const engine::HttpResponse* response)
{
    server_->sendCheckAdsSuccess(client, response);
}

int Board::pendingScore() const
{
    return server_->pendingScore();
}

void Board::onAdsSuccess()
{
    promotionShown_ = false;
    if (currentScreen_ && currentScreen_->isGameScreen())
        return;
    promotion_->showAds();
    promotionShown_ = true;
}

void Board::onGoInstall(std::string link)
{
    if (!isWebLink(link)) {
        LOG_WARNING("promotion: the link is not a web link; it is not opened");
        return;
    }
    NativeUtil::showUrl(link);
}

std::optional<engine::Vec2> Board::controlCentreForKeyCode(int code) const
{
    if (auto key = keysByCode_.find(code); key != keysByCode_.end()) {
        engine::Rect box = key->second->boundingBox();
        return convertToWorldSpace({ box.minX() + box.size.width / 2, box.minY() + box.size.height / 2 });
    }
    if (!pad_)
        return std::nullopt;
    // How far out from the pad's centre a press of an arm lands: well inside
    // that arm's sector and inside the pad's rectangle, in design units.
    constexpr float armReach = 60;
    std::optional<Direction> arm = KeyCodes::padDirection(code);
    if (!arm)
        return std::nullopt;
    CellStep out = cellStep(*arm);
    engine::Vec2 reach { static_cast<float>(out.columns) * armReach, static_cast<float>(out.rows) * armReach };
    return convertToWorldSpace(pad_->position() + engine::Vec2 { scalef(reach.x), scalef(reach.y) });
}

void Board::sendKey(int code)
{
    // Keeps the screen alive if its key handler replaces it.
    engine::RefPtr<IScreen> screen = currentScreen_;
    if (screen)
        screen->onKeyDown(code);
}

void Board::onClick(engine::Node* node)
{
    playSound(SoundEffect::tack);
    sendKey(node->tag());
}

void Board::onClickArrow(int direction)
{
    if (std::optional<Direction> heading = ArrowButton::headingOf(direction))
        sendKey(KeyCodes::padCodeFor(*heading));
}

void Board::onPadLeft()
{
    sendKey(KeyCodes::left);
}
void Board::onPadRight()
{
    sendKey(KeyCodes::right);
}
void Board::onPadUp()
{
    sendKey(KeyCodes::up);
}
void Board::onPadDown()
{
    sendKey(KeyCodes::down);
}

void Board::onKeyReleased(engine::KeyCode keyCode, engine::Event&)
{
    if (keyCode != engine::KeyCode::Back)
        return;
    // As a phone's back key closes a dialog, it closes the promotion shown
    // over the board, and does nothing else.
    if (promotion_ && promotion_->isVisible()) {
        promotion_->close();
        return;
    }
    if (!currentScreen_)
        return;
    if (currentScreen_->isMenuScreen())
        engine::Director::instance().end();
}
