#include "shell/ArrowButton.h"

#include "engine/Log.h"
#include "shell/Scale.h"
#include "shell/SoundEffects.h"
#include "shell/TouchForwarding.h"

#include <cmath>

namespace {

struct ArmImages {
    const char* normal;
    const char* pressed;
};

// Indexed by direction, 1 to 4.
constexpr ArmImages armImages[] = {
    { nullptr, nullptr },
    { "key_left_n.png", "key_left.png" },
    { "key_right_n.png", "key_right.png" },
    { "key_up_n.png", "key_up.png" },
    { "key_down_n.png", "key_down.png" },
};

// Half the pad's touch rectangle, in design units.
constexpr float halfWidth = 124;
constexpr float halfHeight = 84;

// The sines that split the horizontal arms from the vertical ones: about 30
// degrees, a hair less on the right than on the left. The right one is a
// float and compared as one, the left one a double; the two comparisons
// differ in their last bits and both are kept exactly.
constexpr float rightThreshold = 0.49977007f;
constexpr double leftThreshold = 0.5011489387572775;

} // namespace

engine::RefPtr<ArrowButton> ArrowButton::create()
{
    return engine::createInitialized<ArrowButton>();
}

bool ArrowButton::init()
{
    if (!Layer::init())
        return false;
    arrowListener = nullptr;
    leftArm = addArm(armImages[Left].normal, { 1, 0.5f });
    rightArm = addArm(armImages[Right].normal, { 0, 0.5f });
    upArm = addArm(armImages[Up].normal, { 0.5f, 0 });
    downArm = addArm(armImages[Down].normal, { 0.5f, 1 });

    forwardTouchesTo(this);
    return true;
}

engine::Sprite* ArrowButton::addArm(const char* image, engine::Vec2 anchor)
{
    auto sprite = engine::Sprite::create(image);
    if (!sprite) {
        LOG_WARNING("direction pad: cannot load \"%s\"; that arm is not drawn", image);
        return nullptr;
    }
    sprite->setAnchorPoint(anchor);
    sprite->setPosition(0, 0);
    addChild(sprite);
    return sprite.get();
}

std::optional<Direction> ArrowButton::headingOf(int arm)
{
    switch (arm) {
    case Left:
        return Direction::left;
    case Right:
        return Direction::right;
    case Up:
        return Direction::up;
    case Down:
        return Direction::down;
    default:
        return std::nullopt;
    }
}

engine::Sprite* ArrowButton::arm(int direction) const
{
    switch (direction) {
    case Left:
        return leftArm;
    case Right:
        return rightArm;
    case Up:
        return upArm;
    case Down:
        return downArm;
    default:
        return nullptr;
    }
}

int ArrowButton::check(const engine::Touch& touch) const
{
    engine::Vec2 inParent = parent() ? parent()->convertToNodeSpace(touch.location()) : touch.location();
    float dx = inParent.x - positionX();
    float dy = inParent.y - positionY();
    if (dx < -scalef(halfWidth) || dx > scalef(halfWidth) || dy < -scalef(halfHeight) || dy > scalef(halfHeight))
        return None;
    // At the exact centre this is 0/0, a NaN that fails every comparison
    // below, so the centre answers left.
    float sine = dy / std::sqrt(dx * dx + dy * dy);
    if (dx > 0) {
        if (dy < 0)
            return sine > -rightThreshold ? Right : Down;
        return sine < rightThreshold ? Right : Up;
    }
    if (dy >= 0)
        return sine > leftThreshold ? Up : Left;
    return sine > -leftThreshold ? Left : Down;
}

void ArrowButton::onTouchesBegan(const engine::TouchList& touches, engine::Event& event)
{
    if (touches.empty())
        return;
    activeDirection = check(*touches.front());
    if (activeDirection == None)
        return;
    playSound(SoundEffect::tack);
    if (auto* pressed = arm(activeDirection))
        pressed->setTexture(armImages[activeDirection].pressed);
    event.stopPropagation();
    if (arrowListener)
        arrowListener->onClickArrow(activeDirection);
}

void ArrowButton::onTouchesEnded(const engine::TouchList&, engine::Event&)
{
    if (auto* released = arm(activeDirection))
        released->setTexture(armImages[activeDirection].normal);
}
