// An image key of the phone: pressed the moment a finger lands on it, shown
// pressed until any finger is lifted, and reported to one listener.
#pragma once

#include "engine/Event.h"
#include "engine/Sprite.h"
#include "shell/OnClickListener.h"

#include <string>

class MButton : public engine::Sprite {
public:
    // Null when the sprite cannot be made from normalImage. An empty
    // pressedImage makes the key greyed by a tint while pressed.
    static engine::RefPtr<MButton> create(const std::string& normalImage, const std::string& pressedImage);
    using Sprite::init;
    bool init(const std::string& normal, const std::string& pressed);

    // Not owned: the listener must outlive the button or be cleared first.
    void setOnClickListener(OnClickListener* listener) { clickListener = listener; }
    // Registers the touch listener with the priority of this button in the
    // scene, so that keys drawn in front are asked first.
    void addEvents();
    void onTouchesBegan(const engine::TouchList& touches, engine::Event& event);
    void onTouchesEnded(const engine::TouchList& touches, engine::Event& event);

    // The rectangle that takes touches: the bounding box in the parent's
    // space (so it follows the button's scale), widened by the insets.
    engine::Rect touchRect() const;

    std::string normalImage;
    std::string pressedImage;
    OnClickListener* clickListener = nullptr;
    // In points; set directly by whoever builds the key.
    float hitInsetLeft = 0;
    float hitInsetRight = 0;
    float hitInsetTop = 0;
    float hitInsetBottom = 0;

private:
    bool isParentVisible() const;
};
