#include "shell/MButton.h"

#include "shell/TouchForwarding.h"

namespace {
// The grey that stands for the pressed look of a key without its own image.
constexpr engine::Color3B pressedTint { 200, 200, 200 };
} // namespace

engine::RefPtr<MButton> MButton::create(const std::string& normalImage, const std::string& pressedImage)
{
    return engine::createInitialized<MButton>(normalImage, pressedImage);
}

bool MButton::init(const std::string& normal, const std::string& pressed)
{
    if (!Sprite::init(normal))
        return false;
    pressedImage = pressed;
    normalImage = normal;
    addEvents();
    clickListener = nullptr;
    hitInsetLeft = hitInsetRight = hitInsetTop = hitInsetBottom = 0;
    return true;
}

void MButton::addEvents()
{
    forwardTouchesTo(this);
}

engine::Rect MButton::touchRect() const
{
    engine::Rect box = boundingBox();
    box.origin.x -= hitInsetLeft;
    box.origin.y -= hitInsetBottom;
    box.size.width += hitInsetLeft + hitInsetRight;
    box.size.height += hitInsetTop + hitInsetBottom;
    return box;
}

bool MButton::isParentVisible() const
{
    return parent() && parent()->isVisible();
}

void MButton::onTouchesBegan(const engine::TouchList& touches, engine::Event& event)
{
    for (engine::Touch* touch : touches) {
        // The keys' parent, the board, sits at the origin, so this is the
        // touch's world location; converting keeps a button anywhere right.
        engine::Vec2 location = parent() ? parent()->convertToNodeSpace(touch->location()) : touch->location();
        if (!touchRect().containsPoint(location) || !isVisible())
            continue;
        if (!pressedImage.empty())
            setTexture(pressedImage);
        else
            setColor(pressedTint);
        // A key on a hidden parent still swallows the touch but reports nothing.
        if (clickListener && isVisible() && isParentVisible())
            clickListener->onClick(this);
        event.stopPropagation();
    }
}

void MButton::onTouchesEnded(const engine::TouchList&, engine::Event&)
{
    stopAllActions();
    if (!isVisible() || !isParentVisible())
        return;
    if (!pressedImage.empty())
        setTexture(normalImage);
    else
        setColor(engine::White);
}
