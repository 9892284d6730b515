/*
 * Sizes a canvas and exports its packed pixels as RGBA bytes.
 */
#include "engine/Canvas.h"

namespace engine {

void Canvas::resize(int newWidth, int newHeight)
{
    width = newWidth;
    height = newHeight;
    // Discards the old picture, even at an unchanged size: every pixel becomes opaque black.
    pixels.assign(static_cast<std::size_t>(width) * height, 0xFF000000u);
}

Image Canvas::toImage() const
{
    Image image;
    image.width = width;
    image.height = height;
    image.pixels.resize(pixels.size() * 4);
    std::uint8_t* out = image.pixels.data();
    for (std::uint32_t pixel : pixels) {
        // Shifts make the byte order independent of the machine's: 0xFF112233 gives 11 22 33 FF.
        out[0] = (pixel >> 16) & 0xFF;
        out[1] = (pixel >> 8) & 0xFF;
        out[2] = pixel & 0xFF;
        out[3] = 255;
        out += 4;
    }
    return image;
}

} // namespace engine
