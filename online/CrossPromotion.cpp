/*
 * Carries a promotion from the server to the screen in steps: the launch counter lets a request
 * out, the reply names an image and a link, the image is found in the cache or downloaded and
 * saved, and the listener hears that it has arrived. A step that fails ends the chain there.
 * Showing the image is a separate step, begun from outside through showAds. The touch listener
 * stays registered while the overlay is hidden, so swallowTouches has to change together with
 * visibility, or a hidden overlay would take the board's touches.
 */
#include "online/CrossPromotion.h"

#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/HttpGet.h"
#include "engine/Image.h"
#include "engine/Log.h"
#include "engine/Settings.h"
#include "online/ServerReply.h"
#include "shell/SettingsKeys.h"

#include <cstdio>
#include <span>

namespace {

// The platform the game names itself as when it asks for a promotion; the
// game's own id comes from the board with each request.
constexpr const char* promotionPlatform = "android";
// The board stays visible, dimmed, around the promotion's image.
constexpr engine::Color4B dimColour { 0, 0, 0, 180 };

} // namespace

CrossPromotion::~CrossPromotion()
{
    // The button is reference counted and may outlive the overlay it reports to; cutting the tie
    // keeps a later click from reaching a destroyed object.
    if (closeButton)
        closeButton->setOnClickListener(nullptr);
}

bool CrossPromotion::init(float width, float height)
{
    if (!Layer::init())
        return false;
    listener = nullptr;
    overlayWidth = width;
    overlayHeight = height;
    addChild(engine::ColorLayer::create(dimColour, width, height));
    setVisible(false);
    createButton();
    touchListener = engine::TouchOneByOneListener::create();
    touchListener->swallowTouches = false;
    touchListener->onTouchBegan
        = [this](engine::Touch* touch, engine::Event& event) { return onBoardTouchBegan(touch, event); };
    engine::Director::instance().eventDispatcher().addListenerWithSceneGraphPriority(touchListener, this);
    return true;
}

void CrossPromotion::createButton()
{
    auto button = MButton::create("Alarm-Error-icon.png", "");
    if (!button) {
        LOG_WARNING("promotion: cannot load \"Alarm-Error-icon.png\"; the overlay has no close button");
        return;
    }
    // A plain pointer, which holds no reference: it stays good because addChild below makes the
    // button a child of the overlay.
    closeButton = button.get();
    // An eighth of the overlay's width whatever the size of the image: 40 across on an overlay 320
    // wide.
    button->setScale(overlayWidth * 0.125f / button->contentSize().width);
    button->setPosition(overlayWidth - overlayWidth / 15, overlayWidth / 15);
    addChild(button, 100);
    button->setTag(0);
    button->setOnClickListener(this);
    // A key on a hidden parent still takes the touches in its rectangle, and
    // this one lies over the keypad: hidden with the overlay, it leaves them
    // to the keys under it.
    button->setVisible(false);
}

void CrossPromotion::request(std::string gameId)
{
    imageReady = false;
    auto& settings = engine::Settings::instance();
    int retry = settings.get(SettingsKey::adsRetry);
    // Values 1 to 5 and negative ones only count up; 0 and anything from 6 on send the request and
    // leave the counter alone. Following a promotion sets it to 1, so the next five calls move it
    // from 1 to 6 without asking, and the sixth asks. It then stays at 6, and each later call asks
    // too, until a promotion is followed again.
    if (retry < 0 || (retry >= 1 && retry <= 5)) {
        settings.set(SettingsKey::adsRetry, retry + 1);
        return;
    }
    LinkParameters params;
    params[protocol::parameter::gameId] = gameId;
    params[protocol::parameter::platform] = promotionPlatform;
    engine::sendGet(AddValueToLink(getPromotionLink(), params), "", this, &CrossPromotion::dataSuccess);
}

void CrossPromotion::dataSuccess(engine::HttpClient*, const engine::HttpResponse* response)
{
    auto reply = parseReply(response);
    if (!reply || !replySucceeded(*reply))
        return;
    // Both members are needed: an image without a link would leave a touch on it with nowhere to
    // go.
    auto image = stringMember(*reply, protocol::member::focusImage);
    auto link = stringMember(*reply, protocol::member::url);
    if (!image || !link)
        return;
    request(*image, *link);
}

std::int32_t CrossPromotion::cacheNameHash(const std::string& imageUrl)
{
    // In unsigned arithmetic, which wraps as the 32-bit hash does.
    std::uint32_t value = 17;
    // For "a" this gives 17 * 101 + 97 = 1814, hence "vemo_1814.png". The cast through signed char
    // makes bytes above 127 count as negative on every platform, so that names stay the same where
    // plain char is unsigned.
    for (char c : imageUrl)
        value = value * 101u + static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(c)));
    return static_cast<std::int32_t>(value);
}

std::string CrossPromotion::cacheFileName(const std::string& imageUrl)
{
    // The longest name, "vemo_-2147483648.png", takes 20 characters and the terminator, so it is
    // never cut short.
    char name[32];
    std::snprintf(name, sizeof name, "vemo_%d.png", static_cast<int>(cacheNameHash(imageUrl)));
    return name;
}

void CrossPromotion::request(std::string newImageUrl, std::string newInstallUrl)
{
    imageUrl = std::move(newImageUrl);
    installUrl = std::move(newInstallUrl);
    // Looked up first, so that an image not yet cached is no warning in the log.
    // A cached image goes the way of a downloaded one, through the board,
    // which never shows it over a running game.
    std::string cachedPath = engine::FileUtils::instance().fullPathForFilename(cacheFileName(imageUrl));
    // The file must load as well as exist: a cached image that no longer loads is fetched again.
    if (!cachedPath.empty() && engine::Director::instance().textureCache().load(cachedPath)) {
        imageArrived(cachedPath);
        return;
    }
    requestImage();
}

void CrossPromotion::requestImage()
{
    // The file name travels as the request's tag, so that imageSuccess saves each image under the
    // name of its own address even if imageUrl has changed meanwhile.
    engine::sendGet(imageUrl, cacheFileName(imageUrl), this, &CrossPromotion::imageSuccess);
}

void CrossPromotion::imageSuccess(engine::HttpClient*, const engine::HttpResponse* response)
{
    if (!response || !response->succeeded)
        return;
    if (response->body.size() > maximumImageBytes) {
        LOG_WARNING("promotion: the image is %zu bytes, over the limit; it is dropped", response->body.size());
        return;
    }
    auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(response->body.data()), response->body.size());
    auto image = engine::decodeImage(bytes);
    if (!image) {
        LOG_WARNING("promotion: the image does not decode: %s", image.error().c_str());
        return;
    }
    std::string path = engine::FileUtils::instance().writablePath() + response->tag;
    // Written out anew as PNG whatever format arrived, so the content agrees with the ".png" of
    // the cache name, and only bytes that decoded enter the cache.
    if (auto saved = engine::saveImageAsPng(*image, path); !saved) {
        LOG_WARNING("promotion: cannot save the image: %s", saved.error().c_str());
        return;
    }
    imageArrived(path);
}

void CrossPromotion::imageArrived(const std::string& path)
{
    imagePath = path;
    if (listener)
        listener->onAdsSuccess();
    imageReady = true;
}

void CrossPromotion::showAds()
{
    auto sprite = engine::Sprite::create(imagePath);
    if (!sprite) {
        LOG_WARNING("promotion: cannot load the saved image \"%s\"", imagePath.c_str());
        return;
    }
    doShowImage(sprite.get());
}

void CrossPromotion::doShowImage(engine::Sprite* sprite)
{
    sprite->setPosition(overlayWidth * 0.5f, overlayHeight * 0.5f);
    float width = sprite->contentSize().width;
    // Scales the image to four fifths of the overlay's width; one of no width keeps its scale, as
    // there is nothing to divide by.
    if (width > 0)
        sprite->setScale(overlayWidth * 4 / 5 / width);
    addChild(sprite, 0);
    setVisible(true);
    touchListener->swallowTouches = true;
    if (!closeButton)
        return;
    engine::Size size = sprite->contentSize();
    // The close button goes to the image's corner with the lowest x and y. On a 320 by 480 overlay
    // a 640 by 400 image is scaled by 0.4 to 256 by 160, which puts the corner at (32, 160). A
    // tall image can reach below the overlay, so y is held at 0 to keep the button within reach.
    engine::Vec2 corner { sprite->position().x - size.width * sprite->scale() / 2,
        sprite->position().y - size.height * sprite->scale() / 2 };
    if (corner.y < 0)
        corner.y = 0;
    closeButton->setPosition(corner);
    closeButton->setVisible(true);
}

bool CrossPromotion::onBoardTouchBegan(engine::Touch*, engine::Event&)
{
    if (!listener || !isVisible())
        return true;
    listener->onGoInstall(installUrl);
    // Restarts the launch counter, so that a player who followed the link is not asked again for a
    // while.
    engine::Settings::instance().set(SettingsKey::adsRetry, 1);
    return true;
}

void CrossPromotion::onClick(engine::Node* node)
{
    if (node->tag() != 0)
        return;
    close();
}

void CrossPromotion::close()
{
    // The overlay is hidden and lets touches through before the listener is told, so onHideAds
    // already finds the board usable.
    setVisible(false);
    if (closeButton)
        closeButton->setVisible(false);
    touchListener->swallowTouches = false;
    if (listener)
        listener->onHideAds();
}

std::string CrossPromotion::AddValueToLink(const std::string& link, const LinkParameters& params)
{
    return addValueToLink(link, params);
}
