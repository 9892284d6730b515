// Decoded images: PNG and JPEG from bytes, with bounds on size, and PNG saving.
#pragma once

#include "engine/Result.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace engine {

// RGBA, 8 bits a channel, straight (not premultiplied) alpha, rows top to bottom.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;

    bool empty() const { return width == 0 || height == 0; }
    std::uint8_t* pixelAt(int x, int y) { return pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4; }
    const std::uint8_t* pixelAt(int x, int y) const
    {
        return pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4;
    }
};

struct ImageLimits {
    int maxDimension = 8192; // a phone picture is 1280 high; nothing real is larger than this
    std::size_t maxBytes = std::size_t(128) << 20; // decoded RGBA bytes
};

// A body that is not a PNG or JPEG, is damaged, or claims dimensions over the
// limits, is an error (and a warning in the log), never a crash. The limits are
// checked against the header before any pixel memory is taken. A JPEG that
// libjpeg would only warn about (cut short, stray bytes) counts as damaged: it
// would show grey or shifted rows.
Result<Image> decodeImage(std::span<const std::uint8_t> bytes, ImageLimits limits = {});
Result<Image> loadImageFile(const std::string& path, ImageLimits limits = {});
// Written as an RGB PNG: the alpha channel is dropped.
Result<void> saveImageAsPng(const Image& image, const std::string& path);

} // namespace engine
