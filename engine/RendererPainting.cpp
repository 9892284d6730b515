// The renderer's second pass: the draws recorded this frame painted into
// the tiles that changed, each tile from black, in drawing order, so its
// pixels are exactly those of a full redraw.
#include "engine/PixelMath.h"
#include "engine/Renderer.h"

#include <algorithm>

namespace engine {

namespace {

// source + destination * (1 - alpha) for a premultiplied source, rounded as
// divideBy255 rounds, with red and blue worked out side by side in one word.
inline std::uint32_t blend(std::uint32_t source, std::uint32_t destination)
{
    std::uint32_t alpha = source >> 24;
    if (alpha == 255)
        return source;
    std::uint32_t inverse = 255 - alpha;
    // Red and blue sit 16 bits apart, and a channel product is at most 255 * 255 + 128 = 65153, so
    // blue never carries into red.
    std::uint32_t redBlue = (destination & 0x00FF00FFu) * inverse + 0x00800080u;
    // Adding the high byte before the shift turns a division by 256 into a rounded one by 255.
    // Channel 200 under alpha 128: 200 * 127 + 128 = 25528, plus 99 is 25627, shifted gives 100
    // (exactly 99.6).
    redBlue = ((redBlue + ((redBlue >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
    std::uint32_t green = ((destination >> 8) & 0xFFu) * inverse + 0x80u;
    green = ((green + (green >> 8)) >> 8) << 8;
    // The plain sum needs a premultiplied source: its channels are at most alpha and the scaled
    // destination's at most 255 - alpha, so none overflows into its neighbour. The result is
    // always opaque.
    return 0xFF000000u | ((source & 0x00FFFFFFu) + redBlue + green);
}

// Alpha stays as it is and the colours can only shrink, so the pixel remains premultiplied, as
// blend needs.
inline std::uint32_t tinted(std::uint32_t pixel, Color3B tint)
{
    std::uint32_t r = divideBy255(((pixel >> 16) & 0xFF) * tint.r);
    std::uint32_t g = divideBy255(((pixel >> 8) & 0xFF) * tint.g);
    std::uint32_t b = divideBy255((pixel & 0xFF) * tint.b);
    return (pixel & 0xFF000000u) | (r << 16) | (g << 8) | b;
}

} // namespace

// Paints the part of one draw inside `clip`. The clip must lie within the canvas, since nothing
// here checks the canvas bounds again.
void Renderer::paint(const DrawItem& item, const PixelRect& clip)
{
    Canvas& canvas = *canvas_;
    int x0 = std::max(item.left, clip.x);
    int y0 = std::max(item.top, clip.y);
    int x1 = std::min(item.right, clip.x + clip.width);
    int y1 = std::min(item.bottom, clip.y + clip.height);
    if (x0 >= x1 || y0 >= y1)
        return;
    if (!item.image) {
        for (int y = y0; y < y1; ++y) {
            std::uint32_t* row = canvas.pixels.data() + static_cast<std::size_t>(y) * canvas.width;
            for (int x = x0; x < x1; ++x)
                row[x] = blend(item.colour, row[x]);
        }
        return;
    }
    const ScaledImage& image = *item.image;
    int width = x1 - x0;
    // Skips the rows and columns cut off by the clip: an image at left 30 painted into the tile
    // starting at 32 begins at its column 2.
    const std::uint32_t* source
        = image.pixels.data() + static_cast<std::size_t>(y0 - item.top) * image.width + (x0 - item.left);
    std::uint32_t* destination = canvas.pixels.data() + static_cast<std::size_t>(y0) * canvas.width + x0;
    // White would multiply by one, so untinted images skip the tinting and may be copied outright.
    if (item.colour == 0xFFFFFF) {
        for (int y = y0; y < y1; ++y, source += image.width, destination += canvas.width) {
            if (image.opaque) {
                std::copy(source, source + width, destination);
                continue;
            }
            for (int x = 0; x < width; ++x) {
                std::uint32_t pixel = source[x];
                // Alpha is the top byte, so this comparison alone finds opaque pixels; wholly
                // transparent ones leave the canvas untouched.
                if (pixel >= 0xFF000000u)
                    destination[x] = pixel;
                else if (pixel >> 24)
                    destination[x] = blend(pixel, destination[x]);
            }
        }
        return;
    }
    Color3B tint { std::uint8_t(item.colour >> 16), std::uint8_t(item.colour >> 8), std::uint8_t(item.colour) };
    for (int y = y0; y < y1; ++y, source += image.width, destination += canvas.width) {
        for (int x = 0; x < width; ++x) {
            std::uint32_t pixel = source[x];
            if (pixel >> 24)
                destination[x] = blend(tinted(pixel, tint), destination[x]);
        }
    }
}

// Paints the recorded frame and ends it: `canvas_` must be set before the call and is null
// afterwards. The box returned may also span unpainted tiles lying between painted ones.
PixelRect Renderer::paint(bool everything)
{
    Canvas& canvas = *canvas_;
    PixelRect painted;
    if (everything) {
        std::fill(canvas.pixels.begin(), canvas.pixels.end(), 0xFF000000u);
        PixelRect whole { 0, 0, canvas.width, canvas.height };
        for (const DrawItem& item : items_)
            paint(item, whole);
        painted = whole;
    } else if (anyDirtyTile_) {
        // Clear the tiles that changed, then paint every draw into each of
        // them it touches, in order, so each such tile is drawn from scratch.
        int minX = canvas.width, minY = canvas.height, maxX = 0, maxY = 0;
        for (int row = 0; row < tileRows_; ++row) {
            for (int column = 0; column < tileColumns_; ++column) {
                if (!dirtyTiles_[static_cast<std::size_t>(row) * tileColumns_ + column])
                    continue;
                // Tiles at the far edges may be cut short: on a canvas 720 wide, column 22 starts
                // at 704 and is 16 wide.
                PixelRect clip = tileRect(column, row, canvas);
                for (int y = clip.y; y < clip.y + clip.height; ++y) {
                    std::uint32_t* line = canvas.pixels.data() + static_cast<std::size_t>(y) * canvas.width + clip.x;
                    std::fill(line, line + clip.width, 0xFF000000u);
                }
                minX = std::min(minX, clip.x);
                minY = std::min(minY, clip.y);
                maxX = std::max(maxX, clip.x + clip.width);
                maxY = std::max(maxY, clip.y + clip.height);
            }
        }
        // All clearing is done by now, because a draw can span several tiles and a later clear
        // would erase it.
        for (const DrawItem& item : items_) {
            // Most draws lie outside the changed area altogether.
            if (item.right <= minX || item.left >= maxX || item.bottom <= minY || item.top >= maxY)
                continue;
            // Right edges are exclusive: a draw from 30 to 70 touches columns 0 to 2, as 69 / 32
            // is 2.
            TileSpan tiles = tilesOf(item, canvas);
            for (int row = tiles.firstRow; row <= tiles.lastRow; ++row) {
                for (int column = tiles.firstColumn; column <= tiles.lastColumn; ++column) {
                    // Clipping to each tile in turn blends every pixel once per draw, as tiles do
                    // not overlap.
                    if (dirtyTiles_[static_cast<std::size_t>(row) * tileColumns_ + column])
                        paint(item, tileRect(column, row, canvas));
                }
            }
        }
        painted = { minX, minY, maxX - minX, maxY - minY };
    }
    previousCanvas_ = &canvas;
    previousWidth_ = canvas.width;
    previousHeight_ = canvas.height;
    canvas_ = nullptr;
    return painted;
}

} // namespace engine
