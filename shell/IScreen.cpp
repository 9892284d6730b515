/*
 * Sizes and tints the display, puts the tint back after a wipe, and retires an outgoing screen in
 * two steps.
 */
#include "shell/IScreen.h"

#include "engine/Action.h"
#include "shell/Scale.h"

bool IScreen::init()
{
    if (!Layer::init())
        return false;
    setContentSize({ scalef(384), scalef(268) });
    if (isIosLayout())
        addChild(engine::ColorLayer::create({ 165, 160, 40, 255 }, scalef(384), scalef(268)));
    addTint();
    return true;
}

void IScreen::addTint()
{
    addChild(engine::ColorLayer::create({ 0, 0, 0, 20 }, scalef(384), scalef(268)));
}

void IScreen::removeAllChildren()
{
    Layer::removeAllChildren();
    addTint();
}

void IScreen::startRemove()
{
    // Must come before runAction, or it would also cancel the removal queued below.
    stopAllActions();
    setVisible(false);
    runAction(engine::CallBack::create([this] {
        // Runs backwards so that removing a child never shifts the indices still to visit.
        for (auto i = static_cast<long>(childCount()) - 1; i >= 0; --i)
            removeChild(children()[i].get());
        if (childCount() == 0) {
            stopAllActions();
            removeFromParent();
        }
    }));
}
