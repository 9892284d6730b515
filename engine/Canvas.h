// The pixels a renderer paints into, and the rectangles it answers.
#pragma once

#include "engine/Image.h"

#include <cstdint>
#include <vector>

namespace engine {

// Opaque pixels, 0xFFRRGGBB, rows top to bottom.
struct Canvas {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    void resize(int newWidth, int newHeight);
    Image toImage() const;
};

// Whole pixels, origin at the top left; empty when width or height is 0.
struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool isEmpty() const { return width <= 0 || height <= 0; }
};

} // namespace engine
