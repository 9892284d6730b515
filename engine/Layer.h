// A plain container node as large as the visible area. Its anchor does not
// count for positioning: a layer's lower-left corner sits at its position.
#pragma once

#include "engine/Node.h"

namespace engine {

class Layer : public Node {
public:
    static RefPtr<Layer> create() { return createInitialized<Layer>(); }
    bool init() override;
};

// A layer filled with one colour at an opacity (0 transparent, 255 opaque).
class ColorLayer : public Layer {
public:
    static RefPtr<ColorLayer> create(Color4B color, float width, float height)
    {
        return createInitialized<ColorLayer>(color, width, height);
    }
    using Layer::init;
    bool init(Color4B color, float width, float height);

    Color3B color() const { return { color_.r, color_.g, color_.b }; }
    std::uint8_t opacity() const { return color_.a; }
    void setColor(Color3B color);
    void setOpacity(std::uint8_t opacity);

    void draw(Renderer& renderer, const Transform& transform) const override;

private:
    Color4B color_;
};

} // namespace engine
