// Internal to the shell: how the touch controls hear touches.
#pragma once

#include "engine/Director.h"
#include "engine/Event.h"

// Registers a multi-touch listener on `control` with its scene-graph
// priority that hands touches began and ended to the control's own handlers.
// The listener goes with the control.
template <typename Control> void forwardTouchesTo(Control* control)
{
    auto listener = engine::TouchAllAtOnceListener::create();
    listener->onTouchesBegan = [control](const engine::TouchList& touches, engine::Event& event) {
        control->onTouchesBegan(touches, event);
    };
    listener->onTouchesEnded = [control](const engine::TouchList& touches, engine::Event& event) {
        control->onTouchesEnded(touches, event);
    };
    engine::Director::instance().eventDispatcher().addListenerWithSceneGraphPriority(listener, control);
}
