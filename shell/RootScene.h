// The layer inside the engine's only scene; it holds nothing but the board.
#pragma once

#include "engine/Layer.h"
#include "engine/Scene.h"

class RootScene final : public engine::Layer {
public:
    // A new scene with a RootScene layer as its only child.
    static engine::RefPtr<engine::Scene> createScene();
    bool init() override;
};
