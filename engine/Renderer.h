// The software renderer: draws the scene into a canvas of pixels. The
// headless backend saves the canvas as screenshots and the desktop backend
// presents it as one texture.
//
// A frame is drawn in two passes. The first records what every node draws;
// the second paints. The record is kept from one frame to the next: a node
// that did not change, and under which nothing changed, is not visited again,
// its draws are taken over from the last frame as they were. The picture is
// cut into square tiles, and only the tiles into which a changed node drew,
// before or now, are painted again, so a frame in which a few hundred dots
// blink costs those dots' nodes and tiles, not the whole phone, and a frame
// in which nothing changed costs next to nothing. Painting a tile always
// starts from black and paints everything in it in order, so the pixels are
// exactly those of a full redraw.
#pragma once

#include "engine/Canvas.h"
#include "engine/Geometry.h"
#include "engine/ScaledImageCache.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace engine {

class Node;
class Texture;

class Renderer {
public:
    // A renderer keeps its record in the nodes it draws, one renderer's at a
    // time; with `keepsRecord` false it records every frame afresh, paints
    // everything, and leaves the record of the renderer that keeps one alone
    // (a second picture of the same tree, as tests take).
    explicit Renderer(bool keepsRecord = true);
    ~Renderer();

    // Draws the tree of `root` over black, with `pixelsPerPoint` picture
    // pixels to a point, painting the whole canvas.
    void render(const Node& root, Canvas& canvas, float pixelsPerPoint);
    // The same picture, painting only the tiles that differ from the last
    // frame drawn into this canvas by this renderer. Answers the bounding box
    // of the pixels painted (empty when nothing changed).
    PixelRect renderChanges(const Node& root, Canvas& canvas, float pixelsPerPoint);

    // Drawing operations for nodes. Rectangles are in canvas pixels with the
    // origin at the lower left, as the scene's points are.
    void drawTexture(const Texture& texture, Rect destination, Color3B tint);
    void fillRect(Rect destination, Color4B color);

    // Places every image in the same way within the pixels: a large one on
    // the nearest whole pixel, a small one (a dot) with its edges through
    // the nearest pixel centres. Over a grid whose pitch is a whole number
    // of pixels this keeps the dots evenly spaced, each alike, the light gap
    // between two dots in one pixel. Off by default: a grid at a fractional
    // pitch looks even only with quarter-pixel places.
    void setWholePixelPlacement(bool wholePixels);

    void clearCaches();
    // The next frame paints everything: the canvas was written by somebody else.
    void invalidate() { previousCanvas_ = nullptr; }

    static constexpr int tileSize = 32;

private:
    // One recorded draw: an image at a place, or a filled rectangle.
    struct DrawItem {
        const ScaledImage* image; // null for a fill
        int left;
        int top;
        int right;
        int bottom;
        std::uint32_t colour; // the tint of an image (0xRRGGBB), the premultiplied fill colour
        bool operator==(const DrawItem&) const = default;
    };

    void record(const Node& root, Canvas& canvas, float pixelsPerPoint, bool markTiles);
    // `previousStart` is where the node's draws began in the last frame's
    // record, or -1 when that is not known; `parentStart` where its parent's
    // begin in this one. With `marking`, the tiles that a change of the node
    // or of anything under it touches are marked for painting.
    void visit(const Node& node, const Transform& parentTransform, std::int64_t previousStart,
        std::uint32_t parentStart, bool marking);
    void visitAfresh(const Node& node, const Transform& parentTransform);
    void markTilesOf(const std::vector<DrawItem>& items, std::size_t first, std::size_t count);
    // A changed node's draws: the tiles of the old ones and of the new ones,
    // unless they are the same.
    void markChange(std::int64_t previousStart, std::uint32_t previousCount, std::uint32_t start, std::uint32_t count);
    void forgetRecord();
    void paint(const DrawItem& item, const PixelRect& clip);
    PixelRect paint(bool everything);
    static PixelRect tileRect(int column, int row, const Canvas& canvas);
    // The tiles a draw touches: first column and row, last column and row.
    struct TileSpan {
        int firstColumn, firstRow, lastColumn, lastRow;
    };
    static TileSpan tilesOf(const DrawItem& item, const Canvas& canvas);

    Canvas* canvas_ = nullptr;
    ScaledImageCache scaledImages_;
    float cachedPixelsPerPoint_ = 0;
    bool wholePixels_ = false;
    bool keepsRecord_ = true;

    // This frame's record and the last one's, in drawing order.
    std::vector<DrawItem> items_;
    std::vector<DrawItem> previousItems_;
    // Which nodes' records are this renderer's: a new id forgets them all.
    std::uint32_t id_ = 0;
    // The change clock when the last frame was recorded.
    std::uint64_t recordedAt_ = 0;
    // The root of the last frame's record; only compared.
    const Node* previousRoot_ = nullptr;
    // Tiles to paint this frame, and the canvas's tile columns and rows.
    std::vector<std::uint8_t> dirtyTiles_;
    int tileColumns_ = 0;
    int tileRows_ = 0;
    bool anyDirtyTile_ = false;
    const Canvas* previousCanvas_ = nullptr;
    int previousWidth_ = 0;
    int previousHeight_ = 0;
};

// Inline: both passes ask them for every draw.
inline Renderer::TileSpan Renderer::tilesOf(const DrawItem& item, const Canvas& canvas)
{
    // Draws are recorded only when they touch the canvas.
    return { std::max(0, item.left) / tileSize, std::max(0, item.top) / tileSize,
        (std::min(canvas.width, item.right) - 1) / tileSize, (std::min(canvas.height, item.bottom) - 1) / tileSize };
}

inline PixelRect Renderer::tileRect(int column, int row, const Canvas& canvas)
{
    return { column * tileSize, row * tileSize, std::min(tileSize, canvas.width - column * tileSize),
        std::min(tileSize, canvas.height - row * tileSize) };
}

} // namespace engine
