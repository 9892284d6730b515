// The software renderer: draws the scene into a canvas of pixels. The
// headless backend saves the canvas as screenshots and the desktop backend
// presents it as one texture.
#pragma once

#include "engine/Geometry.h"
#include "engine/Image.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace engine {

class Node;
class Texture;

// Opaque pixels, 0xFFRRGGBB, rows top to bottom.
struct Canvas {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    void resize(int newWidth, int newHeight);
    Image toImage() const;
};

class Renderer {
public:
    Renderer();
    ~Renderer();

    // Clears the canvas to black and draws the tree of `root`, with
    // `pixelsPerPoint` picture pixels to a point.
    void render(const Node& root, Canvas& canvas, float pixelsPerPoint);

    // Drawing operations for nodes. Rectangles are in canvas pixels with the
    // origin at the lower left, as the scene's points are.
    void drawTexture(const Texture& texture, Rect destination, Color3B tint);
    void fillRect(Rect destination, Color4B color);

    void clearCaches();

private:
    struct ScaledImage {
        int width = 0;
        int height = 0;
        std::vector<std::uint32_t> pixels;
    };
    struct ScaledTexture;

    void visit(const Node& node, const Transform& parentTransform);
    const ScaledImage& scaledImage(const Texture& texture, float scaleX, float scaleY, int phaseX, int phaseY);
    void blit(const ScaledImage& image, int left, int top, Color3B tint);

    Canvas* canvas_ = nullptr;
    std::unordered_map<std::uint64_t, std::unique_ptr<ScaledTexture>> scaled_;
    // The last texture drawn, by id: a new texture may reuse a freed one's address.
    std::uint64_t lastTextureId_ = 0;
    ScaledTexture* lastScaled_ = nullptr;
};

} // namespace engine
