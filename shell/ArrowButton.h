// The four-armed direction pad of the standard layout. Its position is the
// centre where the arms meet; a touch-down picks the arm by the touch's
// angle, shows it pressed, clicks and reports it. Holding an arm does not
// repeat.
#pragma once

#include "engine/Event.h"
#include "engine/Layer.h"
#include "engine/Sprite.h"
#include "rules/Direction.h"
#include "shell/ArrowButtonListener.h"

#include <optional>

class ArrowButton : public engine::Layer {
public:
    // The arms by the numbers activeDirection and the listener use.
    enum Arm { None = 0, Left = 1, Right = 2, Up = 3, Down = 4 };

    // The heading an arm stands for; none for None.
    static std::optional<Direction> headingOf(int arm);

    static engine::RefPtr<ArrowButton> create();
    bool init() override;

    ArrowButtonListener* getListener() const { return arrowListener; }
    // Not owned: the listener must outlive the pad or be cleared first.
    void setListener(ArrowButtonListener* listener) { arrowListener = listener; }

    // The arm under the touch, 0 when the touch is off the pad's rectangle
    // of 248 x 168 design units (its edges included).
    int check(const engine::Touch& touch) const;

    // Only the first touch of the event counts.
    void onTouchesBegan(const engine::TouchList& touches, engine::Event& event);
    // Whatever the touches: the arm of the last touch-down looks normal again.
    void onTouchesEnded(const engine::TouchList& touches, engine::Event& event);

    // The arms are children of the pad; an arm whose image cannot be loaded
    // is left out (null) and the pad still answers touches.
    engine::Sprite* leftArm = nullptr;
    engine::Sprite* rightArm = nullptr;
    engine::Sprite* upArm = nullptr;
    engine::Sprite* downArm = nullptr;
    // The result of the last touch-down's hit test, read at touch end.
    int activeDirection = None;

private:
    engine::Sprite* addArm(const char* image, engine::Vec2 anchor);
    engine::Sprite* arm(int direction) const;

    ArrowButtonListener* arrowListener = nullptr;
};
