// Copies of textures resampled to the size and sub-pixel place they are
// drawn at, made once and kept until cleared. The renderer paints from them.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace engine {

class Texture;

// Premultiplied 0xAARRGGBB pixels, rows top to bottom.
struct ScaledImage {
    int width = 0;
    int height = 0;
    bool opaque = false;
    std::vector<std::uint32_t> pixels;
};

class ScaledImageCache {
public:
    // Sub-pixel places are kept to a quarter of a pixel, so that rows of
    // small dots placed at fractional pitches look evenly spaced.
    static constexpr int phaseSteps = 4;

    ScaledImageCache();
    ~ScaledImageCache();
    ScaledImageCache(const ScaledImageCache&) = delete;
    ScaledImageCache& operator=(const ScaledImageCache&) = delete;

    // The texture scaled by (scaleX, scaleY) and moved right and down by
    // phaseX and phaseY quarters of a pixel (0 to phaseSteps - 1). The image
    // stays where it is until clear().
    const ScaledImage& get(const Texture& texture, float scaleX, float scaleY, int phaseX, int phaseY);
    void clear();

private:
    struct Key {
        std::uint64_t textureId;
        float scaleX;
        float scaleY;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const;
    };
    struct Phases {
        std::array<std::unique_ptr<ScaledImage>, phaseSteps * phaseSteps> images;
    };

    std::unordered_map<Key, std::unique_ptr<Phases>, KeyHash> entries_;
    // Runs of dots draw one texture at one scale: the last entry is kept at hand.
    Key lastKey_ { 0, 0, 0 };
    Phases* lastEntry_ = nullptr;
};

} // namespace engine
