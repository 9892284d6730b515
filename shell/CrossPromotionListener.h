// Told what the promotion overlay did: an image arrived, the player touched
// the overlay, or closed it.
#pragma once

#include <string>

class CrossPromotionListener {
public:
    virtual ~CrossPromotionListener() = default;
    // The overlay was closed with its close button.
    virtual void onHideAds() { }
    // A promotion image has been downloaded and saved.
    virtual void onAdsSuccess() = 0;
    // The player touched the visible overlay; `link` is the promotion's link.
    virtual void onGoInstall(std::string link) = 0;
};
