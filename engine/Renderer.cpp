#include "engine/Renderer.h"

#include "engine/Node.h"
#include "engine/Texture.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

constexpr int phaseSteps = ScaledImageCache::phaseSteps;
// Only small images get their own copy per sub-pixel phase; a large picture
// is placed on the nearest pixel.
constexpr int phasedTextureMaxPixels = 64 * 64;

// Rounds half away from zero like lround, without the library call that
// shows up at ten thousand dots a frame.
inline int roundToInt(float value)
{
    return static_cast<int>(value < 0 ? value - 0.5f : value + 0.5f);
}

inline std::uint32_t divideBy255(std::uint32_t x)
{
    return (x + 128 + ((x + 128) >> 8)) >> 8;
}

// source + destination * (1 - alpha) for a premultiplied source, rounded as
// divideBy255 rounds, with red and blue worked out side by side in one word.
inline std::uint32_t blend(std::uint32_t source, std::uint32_t destination)
{
    std::uint32_t alpha = source >> 24;
    if (alpha == 255)
        return source;
    std::uint32_t inverse = 255 - alpha;
    std::uint32_t redBlue = (destination & 0x00FF00FFu) * inverse + 0x00800080u;
    redBlue = ((redBlue + ((redBlue >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
    std::uint32_t green = ((destination >> 8) & 0xFFu) * inverse + 0x80u;
    green = ((green + (green >> 8)) >> 8) << 8;
    return 0xFF000000u | ((source & 0x00FFFFFFu) + redBlue + green);
}

inline std::uint32_t tinted(std::uint32_t pixel, Color3B tint)
{
    std::uint32_t r = divideBy255(((pixel >> 16) & 0xFF) * tint.r);
    std::uint32_t g = divideBy255(((pixel >> 8) & 0xFF) * tint.g);
    std::uint32_t b = divideBy255((pixel & 0xFF) * tint.b);
    return (pixel & 0xFF000000u) | (r << 16) | (g << 8) | b;
}

} // namespace

void Canvas::resize(int newWidth, int newHeight)
{
    width = newWidth;
    height = newHeight;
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
        out[0] = (pixel >> 16) & 0xFF;
        out[1] = (pixel >> 8) & 0xFF;
        out[2] = pixel & 0xFF;
        out[3] = 255;
        out += 4;
    }
    return image;
}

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
    const std::uint32_t* source
        = image.pixels.data() + static_cast<std::size_t>(y0 - item.top) * image.width + (x0 - item.left);
    std::uint32_t* destination = canvas.pixels.data() + static_cast<std::size_t>(y0) * canvas.width + x0;
    if (item.colour == 0xFFFFFF) {
        for (int y = y0; y < y1; ++y, source += image.width, destination += canvas.width) {
            if (image.opaque) {
                std::copy(source, source + width, destination);
                continue;
            }
            for (int x = 0; x < width; ++x) {
                std::uint32_t pixel = source[x];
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
        for (const DrawItem& item : items_) {
            // Most draws lie outside the changed area altogether.
            if (item.right <= minX || item.left >= maxX || item.bottom <= minY || item.top >= maxY)
                continue;
            TileSpan tiles = tilesOf(item, canvas);
            for (int row = tiles.firstRow; row <= tiles.lastRow; ++row) {
                for (int column = tiles.firstColumn; column <= tiles.lastColumn; ++column) {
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

Renderer::TileSpan Renderer::tilesOf(const DrawItem& item, const Canvas& canvas)
{
    // Draws are recorded only when they touch the canvas.
    return { std::max(0, item.left) / tileSize, std::max(0, item.top) / tileSize,
        (std::min(canvas.width, item.right) - 1) / tileSize, (std::min(canvas.height, item.bottom) - 1) / tileSize };
}

PixelRect Renderer::tileRect(int column, int row, const Canvas& canvas)
{
    return { column * tileSize, row * tileSize, std::min(tileSize, canvas.width - column * tileSize),
        std::min(tileSize, canvas.height - row * tileSize) };
}

} // namespace engine
