// What the board knows of the promotion overlay it shows over everything:
// that it asks for a promotion, that its image may be ready, and that it can
// be shown. The overlay itself belongs to the online side.
#pragma once

#include "engine/Layer.h"
#include "shell/CrossPromotionListener.h"

#include <string>

class PromotionOverlay : public engine::Layer {
public:
    // The launch counter: requests the promotion for `gameId` when it is due.
    virtual void request(std::string gameId) = 0;
    // Shows the downloaded image.
    virtual void showAds() = 0;
    // Hides the overlay as its close button does.
    virtual void close() = 0;

    // Told when an image arrives and when the overlay is touched or closed.
    CrossPromotionListener* listener = nullptr;
    // A downloaded image is saved and can be shown.
    bool imageReady = false;
};
