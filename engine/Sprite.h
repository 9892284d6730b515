// A node that shows an image, optionally tinted. Its content size is the
// image's size in points (pixels divided by the content scale factor), and
// its anchor, (0.5, 0.5) by default, counts for positioning.
#pragma once

#include "engine/Node.h"
#include "engine/Texture.h"

#include <string_view>

namespace engine {

class Sprite : public Node {
public:
    // Null when the image cannot be loaded.
    static RefPtr<Sprite> create(std::string_view fileName) { return createInitialized<Sprite>(fileName); }
    using Node::init;
    bool init(std::string_view fileName);

    // Shows another image; false (and the old image kept) when it cannot be loaded.
    bool setTexture(std::string_view fileName);
    void setTexture(const RefPtr<Texture>& texture);
    Texture* texture() const { return texture_.get(); }

    // Multiplies the image's colours; white shows it as it is.
    Color3B color() const { return color_; }
    void setColor(Color3B color);

    void draw(Renderer& renderer, const Transform& transform) const override;

private:
    RefPtr<Texture> texture_;
    Color3B color_ = White;
};

} // namespace engine
