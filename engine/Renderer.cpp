// The renderer's first pass: what every node draws, recorded, the record
// of the nodes that did not change taken over from the last frame, and the
// tiles that a change touches marked for the second pass
// (RendererPainting.cpp).
#include "engine/Renderer.h"

#include "engine/Node.h"
#include "engine/PixelMath.h"
#include "engine/Texture.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

constexpr int phaseSteps = ScaledImageCache::phaseSteps;
// Only small images get their own copy per sub-pixel phase; a large picture
// is placed on the nearest pixel.
constexpr int phasedTextureMaxPixels = 64 * 64;

} // namespace

Renderer::Renderer(bool keepsRecord)
    : keepsRecord_(keepsRecord)
{
    forgetRecord();
}
Renderer::~Renderer() = default;

void Renderer::clearCaches()
{
    scaledImages_.clear();
    // The recorded frame points into the cache: the next one records and
    // paints everything.
    previousCanvas_ = nullptr;
    forgetRecord();
}

void Renderer::forgetRecord()
{
    static std::uint32_t lastId = 0;
    id_ = ++lastId == 0 ? ++lastId : lastId;
    items_.clear();
    previousItems_.clear();
    recordedAt_ = 0;
}

void Renderer::setWholePixelPlacement(bool wholePixels)
{
    if (wholePixels == wholePixels_)
        return;
    wholePixels_ = wholePixels;
    // Every place may move: the next frame records and paints everything.
    previousCanvas_ = nullptr;
    forgetRecord();
}

void Renderer::render(const Node& root, Canvas& canvas, float pixelsPerPoint)
{
    if (keepsRecord_) {
        record(root, canvas, pixelsPerPoint, false);
    } else {
        if (pixelsPerPoint != cachedPixelsPerPoint_) {
            clearCaches();
            cachedPixelsPerPoint_ = pixelsPerPoint;
        }
        canvas_ = &canvas;
        items_.clear();
        visitAfresh(root, Transform { pixelsPerPoint, { 0, 0 } });
    }
    paint(true);
}

void Renderer::visitAfresh(const Node& node, const Transform& parentTransform)
{
    if (!node.isVisible())
        return;
    Transform transform = parentTransform.after(node.localTransform());
    const auto& children = node.children();
    std::size_t i = 0;
    for (; i < children.size() && children[i]->zOrder() < 0; ++i)
        visitAfresh(*children[i], transform);
    node.draw(*this, transform);
    for (; i < children.size(); ++i)
        visitAfresh(*children[i], transform);
}

PixelRect Renderer::renderChanges(const Node& root, Canvas& canvas, float pixelsPerPoint)
{
    if (!keepsRecord_) {
        render(root, canvas, pixelsPerPoint);
        return { 0, 0, canvas.width, canvas.height };
    }
    // A canvas, a size or a scale of its own, or another tree (or one drawn
    // by another renderer since): what was there before is not known.
    bool everything = previousCanvas_ != &canvas || previousWidth_ != canvas.width || previousHeight_ != canvas.height
        || pixelsPerPoint != cachedPixelsPerPoint_ || &root != previousRoot_ || root.drawn_.renderer != id_;
    record(root, canvas, pixelsPerPoint, !everything);
    return paint(everything);
}

void Renderer::record(const Node& root, Canvas& canvas, float pixelsPerPoint, bool markTiles)
{
    if (pixelsPerPoint != cachedPixelsPerPoint_) {
        clearCaches();
        cachedPixelsPerPoint_ = pixelsPerPoint;
    }
    // What lies off the canvas is left out of the record, so a record is
    // only good for a canvas of the same size.
    if (canvas.width != previousWidth_ || canvas.height != previousHeight_)
        forgetRecord();
    canvas_ = &canvas;
    tileColumns_ = (canvas.width + tileSize - 1) / tileSize;
    tileRows_ = (canvas.height + tileSize - 1) / tileSize;
    dirtyTiles_.assign(markTiles ? static_cast<std::size_t>(tileColumns_) * tileRows_ : 0, 0);
    anyDirtyTile_ = false;

    // Changes from here on are the next frame's.
    std::uint64_t now = detail::changeEpoch;
    detail::changeEpoch = now + 1;
    Transform rootTransform { pixelsPerPoint, { 0, 0 } };
    std::int64_t previousStart = &root == previousRoot_ && root.drawn_.renderer == id_ ? 0 : -1;
    if (previousStart == 0 && root.subtreeChangedAt_ <= recordedAt_ && root.drawn_.under == rootTransform) {
        // Nothing changed anywhere: the record stands as it is.
        recordedAt_ = now;
        return;
    }
    previousItems_.swap(items_);
    items_.clear();
    visit(root, rootTransform, previousStart, 0, markTiles);
    recordedAt_ = now;
    previousRoot_ = &root;
}

void Renderer::visit(const Node& node, const Transform& parentTransform, std::int64_t previousStart,
    std::uint32_t parentStart, bool marking)
{
    Node::Drawn& drawn = node.drawn_;
    auto start = static_cast<std::uint32_t>(items_.size());
    bool known = previousStart >= 0;
    bool unchanged = known && node.subtreeChangedAt_ <= recordedAt_ && drawn.under == parentTransform;
    if (unchanged) {
        // Nothing here moved or changed: the last frame's draws as they were.
        auto first = previousItems_.begin() + previousStart;
        items_.insert(items_.end(), first, first + drawn.count);
        drawn.offset = start - parentStart;
        return;
    }
    // The node itself changed, or where it is, or it is new here: every tile
    // it drew into and draws into now is painted, unless it ends up drawing
    // just what it drew (a dot hidden and shown again within the frame).
    // Else only the changes below it are.
    bool whole = marking && (!known || node.changedAt_ > recordedAt_ || !(drawn.under == parentTransform));
    bool marksInside = marking && !whole;
    bool childrenKnown = known && drawn.childrenKnown;
    std::uint32_t previousCount = drawn.count;
    bool previousMarked = whole;

    drawn.renderer = id_;
    drawn.offset = start - parentStart;
    drawn.under = parentTransform;
    if (!node.isVisible()) {
        drawn.count = 0;
        drawn.childrenKnown = false;
        if (whole)
            markChange(previousStart, previousCount, start, 0);
        return;
    }
    Transform transform = parentTransform.after(node.localTransform());
    auto visitChild = [&](const Node& child) {
        std::int64_t childStart = -1;
        if (childrenKnown && child.drawn_.renderer == id_)
            childStart = previousStart + child.drawn_.offset;
        // The children are those of the last frame (a new one would have
        // changed this node), but where this one's draws were is not known
        // if another renderer drew it since: all of this node's old tiles.
        if (marksInside && childStart < 0 && !previousMarked) {
            markTilesOf(previousItems_, static_cast<std::size_t>(previousStart), previousCount);
            previousMarked = true;
        }
        visit(child, transform, childStart, start, marksInside);
    };
    const auto& children = node.children();
    std::size_t i = 0;
    for (; i < children.size() && children[i]->zOrder() < 0; ++i)
        visitChild(*children[i]);
    // Its own drawing is what it was unless the node itself changed, which
    // made it whole above.
    node.draw(*this, transform);
    for (; i < children.size(); ++i)
        visitChild(*children[i]);
    drawn.count = static_cast<std::uint32_t>(items_.size()) - start;
    drawn.childrenKnown = true;
    if (whole)
        markChange(previousStart, previousCount, start, drawn.count);
}

void Renderer::markChange(
    std::int64_t previousStart, std::uint32_t previousCount, std::uint32_t start, std::uint32_t count)
{
    if (previousStart >= 0) {
        auto before = previousItems_.begin() + previousStart;
        if (previousCount == count && std::equal(before, before + count, items_.begin() + start))
            return;
        markTilesOf(previousItems_, static_cast<std::size_t>(previousStart), previousCount);
    }
    markTilesOf(items_, start, count);
}

void Renderer::markTilesOf(const std::vector<DrawItem>& items, std::size_t first, std::size_t count)
{
    if (dirtyTiles_.empty() || count == 0)
        return;
    for (std::size_t k = first; k < first + count; ++k) {
        TileSpan tiles = tilesOf(items[k], *canvas_);
        for (int row = tiles.firstRow; row <= tiles.lastRow; ++row)
            std::fill_n(dirtyTiles_.begin() + static_cast<std::ptrdiff_t>(row) * tileColumns_ + tiles.firstColumn,
                tiles.lastColumn - tiles.firstColumn + 1, std::uint8_t(1));
    }
    anyDirtyTile_ = true;
}

void Renderer::drawTexture(const Texture& texture, Rect destination, Color3B tint)
{
    if (!canvas_ || destination.size.width <= 0 || destination.size.height <= 0 || texture.width() == 0)
        return;
    float left = destination.minX();
    float top = canvas_->height - destination.maxY();
    if (left >= canvas_->width || top >= canvas_->height || destination.maxX() <= 0 || destination.maxY() <= 0)
        return;
    float scaleX = destination.size.width / texture.width();
    float scaleY = destination.size.height / texture.height();
    bool phased = texture.width() * texture.height() <= phasedTextureMaxPixels;
    if (phased && wholePixels_) {
        // A small image on a whole-pixel grid (a dot of the display) goes
        // with its edges through pixel centres. The light gap round a dot
        // then falls into one pixel that it shares with its neighbour, and
        // every dot reads as a dark square with a light gap. With its edges
        // on pixel edges instead, a dot of an odd number of pixels spreads
        // its gap thinly over both of its rims, and rows of dots read as
        // light squares parted by the dark lines of their middles. Every dot
        // of a whole-pixel pitch gets the same place within its pixels, so
        // the dots stay evenly spaced.
        left = std::floor(left) + 0.5f;
        top = std::floor(top) + 0.5f;
    }

    // In quarter pixels, rounded half up: the whole pixel and the phase.
    auto place = [&](float coordinate, int& whole, int& phase) {
        if (phased) {
            float quarters = coordinate * phaseSteps + 0.5f;
            int floored = static_cast<int>(quarters);
            if (static_cast<float>(floored) > quarters)
                --floored;
            whole = floored >> 2; // a floor division for negative places too
            phase = floored & (phaseSteps - 1);
        } else {
            whole = roundToInt(coordinate);
            phase = 0;
        }
    };
    static_assert(phaseSteps == 4, "the place is split into pixels and quarters with a shift");
    int x, y, phaseX, phaseY;
    place(left, x, phaseX);
    place(top, y, phaseY);
    const ScaledImage& image = scaledImages_.get(texture, scaleX, scaleY, phaseX, phaseY);
    DrawItem item { &image, x, y, x + image.width, y + image.height,
        (std::uint32_t(tint.r) << 16) | (std::uint32_t(tint.g) << 8) | tint.b };
    if (item.right > 0 && item.bottom > 0 && item.left < canvas_->width && item.top < canvas_->height)
        items_.push_back(item);
}

void Renderer::fillRect(Rect destination, Color4B color)
{
    if (!canvas_ || color.a == 0)
        return;
    const Canvas& canvas = *canvas_;
    int x0 = std::max(0, roundToInt(destination.minX()));
    int x1 = std::min(canvas.width, roundToInt(destination.maxX()));
    int y0 = std::max(0, roundToInt(canvas.height - destination.maxY()));
    int y1 = std::min(canvas.height, roundToInt(canvas.height - destination.minY()));
    if (x0 >= x1 || y0 >= y1)
        return;
    std::uint32_t a = color.a;
    std::uint32_t source
        = (a << 24) | (divideBy255(color.r * a) << 16) | (divideBy255(color.g * a) << 8) | divideBy255(color.b * a);
    items_.push_back({ nullptr, x0, y0, x1, y1, source });
}

} // namespace engine
