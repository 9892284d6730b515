// The decoders and the PNG encoder behind engine/Image.h. The desktop's use
// the system's libpng and libjpeg; the portable one, stb_image and
// stb_image_write, compiled into the game, for targets that have neither.
// Each is bounded the same way: the limits are checked against the header
// before any pixel memory is taken.
#pragma once

#include "engine/Image.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace engine::codec {

struct ImageCodec {
    const char* name;
    Result<Image> (*decodePng)(std::span<const std::uint8_t> bytes, const ImageLimits& limits);
    Result<Image> (*decodeJpeg)(std::span<const std::uint8_t> bytes, const ImageLimits& limits);
    // An RGB PNG of an RGBA image (alpha dropped); the image is not empty.
    Result<std::string> (*encodePng)(const Image& image);
};

// libpng and libjpeg; only in a build with the system's image libraries.
const ImageCodec& systemImageCodec();
// stb_image and stb_image_write; only in a build that has stb's headers.
const ImageCodec& portableImageCodec();
// The one decodeImage, loadImageFile and saveImageAsPng use.
const ImageCodec& builtInImageCodec();

// Whichever codec, as decodeImage does it but with no log line.
Result<Image> decodeWith(const ImageCodec& codec, std::span<const std::uint8_t> bytes, const ImageLimits& limits);

// The size of the decoded RGBA pixels, or why they would be too large.
Result<std::size_t> decodedSize(std::uint64_t width, std::uint64_t height, const ImageLimits& limits);
Error damaged(const char* format, const char* detail);
// The image's pixels without their alpha, as both PNG encoders write them.
std::vector<std::uint8_t> rgbOf(const Image& image);

} // namespace engine::codec
