// The promotion overlay: a dimmed layer over the whole board with one
// promotional image in the middle and a small close button. It asks the game
// server for a promotion at launch (when its launch counter allows), fetches
// and caches the image, and shows it when told to. Touching the visible
// overlay follows the promotion's link; the close button hides it.
#pragma once

#include "engine/Event.h"
#include "engine/HttpClient.h"
#include "engine/Layer.h"
#include "engine/Sprite.h"
#include "online/ServerLinks.h"
#include "shell/MButton.h"
#include "shell/OnClickListener.h"
#include "shell/PromotionOverlay.h"

#include <cstddef>
#include <cstdint>
#include <string>

class CrossPromotion : public PromotionOverlay, public OnClickListener {
public:
    // A promotion image larger than this is no image of ours.
    static constexpr std::size_t maximumImageBytes = 8 * 1024 * 1024;

    static engine::RefPtr<CrossPromotion> create(float width, float height)
    {
        return engine::createInitialized<CrossPromotion>(width, height);
    }
    using Layer::init;
    bool init(float width, float height);
    ~CrossPromotion() override;

    void createButton();
    // The launch counter: requests the promotion for `gameId` when it is due.
    void request(std::string gameId) override;
    void dataSuccess(engine::HttpClient* client, const engine::HttpResponse* response);
    // Takes a promotion: shows its cached image at once, or fetches it.
    void request(std::string imageUrl, std::string installUrl);
    void requestImage();
    void imageSuccess(engine::HttpClient* client, const engine::HttpResponse* response);
    // Shows the downloaded image.
    void showAds() override;
    // Places an image in the middle and makes the overlay visible.
    void doShowImage(engine::Sprite* sprite);
    // Always claims the touch; while visible it follows the link.
    bool onBoardTouchBegan(engine::Touch* touch, engine::Event& event);
    // The close button, tag 0, closes the overlay.
    void onClick(engine::Node* node) override;
    void close() override;

    static std::string AddValueToLink(const std::string& link, const LinkParameters& params);
    // The name the image of `imageUrl` is cached under: "vemo_<hash>.png".
    static std::string cacheFileName(const std::string& imageUrl);
    static std::int32_t cacheNameHash(const std::string& imageUrl);

    // The listener and imageReady are PromotionOverlay's, where the board sees them.
    float overlayWidth = 0;
    float overlayHeight = 0;
    std::string imageUrl;
    std::string installUrl;
    engine::RefPtr<engine::TouchOneByOneListener> touchListener;
    std::string imagePath;
    // A child of the overlay; null when its image could not be loaded.
    MButton* closeButton = nullptr;

private:
    // The image at `path`, saved or found cached, is ready: the board decides
    // when it shows.
    void imageArrived(const std::string& path);
};
