/*
 * Resamples textures with a box filter and keeps each outcome by texture id, scale pair and
 * sub-pixel phase. A request tries the entry used last, then the hash map, then that entry's slot
 * for the phase, and computes pixels only when the slot is empty. The weights are worked out once
 * per axis, then applied along rows into a float buffer and down columns into the final pixels.
 * Entries and images are held by pointer, so growth of the map moves neither, and references
 * handed out last until the cache is cleared.
 */
#include "engine/ScaledImageCache.h"

#include "engine/Texture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace engine {

namespace {

// Weights of the source pixels that one output pixel covers, for a box
// filter: output pixel o spans source [(o - phase) / scale, (o + 1 - phase) / scale).
struct Coverage {
    // Source index that weights[0] applies to; the weights after it belong to the pixels that
    // follow.
    int first = 0;
    std::vector<float> weights;
};

// At scale 0.5 and phase 0, output 1 spans source [2, 4) and gets first = 2 with weights 0.5 and
// 0.5. At phase 0.5, output 0 spans [-1, 1): only source 0 exists there, so its single weight is
// 0.5 and the edge comes out half transparent. The scale is a divisor and must be above zero.
std::vector<Coverage> coverages(int outputLength, int sourceLength, float scale, float phase)
{
    std::vector<Coverage> result(outputLength);
    for (int o = 0; o < outputLength; ++o) {
        double begin = (o - phase) / scale;
        double end = (o + 1 - phase) / scale;
        int first = std::max(0, static_cast<int>(std::floor(begin)));
        int last = std::min(sourceLength - 1, static_cast<int>(std::ceil(end)) - 1);
        result[o].first = first;
        for (int s = first; s <= last; ++s) {
            double overlap = std::min<double>(end, s + 1) - std::max<double>(begin, s);
            // A full span is 1 / scale source pixels wide, so multiplying by scale makes the
            // weights of a wholly covered output pixel add up to 1.
            result[o].weights.push_back(static_cast<float>(std::max(0.0, overlap) * scale));
        }
    }
    return result;
}

} // namespace

ScaledImageCache::ScaledImageCache() = default;
ScaledImageCache::~ScaledImageCache() = default;

std::size_t ScaledImageCache::KeyHash::operator()(const Key& key) const
{
    std::uint32_t x;
    std::uint32_t y;
    std::memcpy(&x, &key.scaleX, sizeof x);
    std::memcpy(&y, &key.scaleY, sizeof y);
    // The product spreads small ids over the 64 bits before the bits of both scales, x in the
    // upper half and y in the lower, are mixed in.
    return std::hash<std::uint64_t>()(key.textureId * 0x9E3779B97F4A7C15ull ^ (std::uint64_t(x) << 32 | y));
}

void ScaledImageCache::clear()
{
    entries_.clear();
    lastKey_ = { 0, 0, 0 };
    // Points into an entry the map owned, so it must be dropped together with the map's contents;
    // null also switches off the shortcut in get().
    lastEntry_ = nullptr;
}

const ScaledImage& ScaledImageCache::get(const Texture& texture, float scaleX, float scaleY, int phaseX, int phaseY)
{
    Key key { texture.id(), scaleX, scaleY };
    Phases* entry;
    if (lastEntry_ && lastKey_ == key) {
        entry = lastEntry_;
    } else {
        auto& slot = entries_[key];
        if (!slot)
            slot = std::make_unique<Phases>();
        entry = slot.get();
        lastKey_ = key;
        lastEntry_ = entry;
    }
    // One row of slots per phaseY: phaseX 3 and phaseY 2 give slot 2 * 4 + 3 = 11. A phase outside
    // 0 to 3 would pick a wrong slot or leave the array.
    auto& image = entry->images[phaseY * phaseSteps + phaseX];
    if (image)
        return *image;

    image = std::make_unique<ScaledImage>();
    if (scaleX == 1 && scaleY == 1 && phaseX == 0 && phaseY == 0) {
        // Drawn at its own size on whole pixels: the image as it is.
        image->width = texture.width();
        image->height = texture.height();
        image->pixels = texture.pixels();
    } else {
        float offsetX = static_cast<float>(phaseX) / phaseSteps;
        float offsetY = static_cast<float>(phaseY) / phaseSteps;
        // The small subtraction keeps float error from adding an empty column: width 10 at scale
        // 0.25 and phase 2 needs 0.5 + 2.5 = 3 columns, even if the sum lands a hair above 3.
        image->width = static_cast<int>(std::ceil(offsetX + texture.width() * scaleX - 1e-4f));
        image->height = static_cast<int>(std::ceil(offsetY + texture.height() * scaleY - 1e-4f));
        auto columns = coverages(image->width, texture.width(), scaleX, offsetX);
        auto rows = coverages(image->height, texture.height(), scaleY, offsetY);

        // Separable box filter over premultiplied channels: columns first, then rows.
        const auto& source = texture.pixels();
        // Output width by source height, in the order alpha, red, green, blue. Floats avoid
        // rounding between the two passes.
        std::vector<std::array<float, 4>> horizontal(static_cast<std::size_t>(image->width) * texture.height());
        for (int y = 0; y < texture.height(); ++y) {
            for (int x = 0; x < image->width; ++x) {
                std::array<float, 4> sum {};
                const Coverage& c = columns[x];
                for (std::size_t k = 0; k < c.weights.size(); ++k) {
                    std::uint32_t p = source[static_cast<std::size_t>(y) * texture.width() + c.first + k];
                    float w = c.weights[k];
                    sum[0] += w * (p >> 24);
                    sum[1] += w * ((p >> 16) & 0xFF);
                    sum[2] += w * ((p >> 8) & 0xFF);
                    sum[3] += w * (p & 0xFF);
                }
                horizontal[static_cast<std::size_t>(y) * image->width + x] = sum;
            }
        }
        image->pixels.resize(static_cast<std::size_t>(image->width) * image->height);
        for (int y = 0; y < image->height; ++y) {
            const Coverage& c = rows[y];
            for (int x = 0; x < image->width; ++x) {
                std::array<float, 4> sum {};
                for (std::size_t k = 0; k < c.weights.size(); ++k) {
                    const auto& h = horizontal[(c.first + k) * image->width + x];
                    for (int channel = 0; channel < 4; ++channel)
                        sum[channel] += c.weights[k] * h[channel];
                }
                // The cast truncates, so 0.5 is added first to round to nearest: 127.6 becomes
                // 128.
                auto channel
                    = [&](int i) { return static_cast<std::uint32_t>(std::clamp(sum[i] + 0.5f, 0.0f, 255.0f)); };
                std::uint32_t a = channel(0);
                // A premultiplied colour may not exceed its alpha; the cap holds that even where
                // float error rounds a channel up past it.
                std::uint32_t r = std::min(channel(1), a);
                std::uint32_t g = std::min(channel(2), a);
                std::uint32_t b = std::min(channel(3), a);
                image->pixels[static_cast<std::size_t>(y) * image->width + x] = (a << 24) | (r << 16) | (g << 8) | b;
            }
        }
    }
    image->opaque
        = std::all_of(image->pixels.begin(), image->pixels.end(), [](std::uint32_t p) { return (p >> 24) == 255; });
    return *image;
}

} // namespace engine
