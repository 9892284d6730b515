// PNG and JPEG decoding into RGBA, bounded before any pixel memory is taken,
// and PNG saving without alpha, on the build's codec (engine/ImageCodec.h).
#include "engine/Image.h"

#include "engine/FileUtils.h"
#include "engine/ImageCodec.h"
#include "engine/Log.h"

#include <algorithm>
#include <cassert>

namespace engine {

namespace {

constexpr std::uint8_t pngSignature[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };
constexpr std::uint8_t jpegSignature[] = { 0xFF, 0xD8, 0xFF };

// The size is compared first, since std::equal would read past the end of a body shorter than the
// prefix.
bool startsWith(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> prefix)
{
    return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

Result<Image> decode(std::span<const std::uint8_t> bytes, const ImageLimits& limits)
{
    return codec::decodeWith(codec::builtInImageCodec(), bytes, limits);
}

} // namespace

namespace codec {

Error damaged(const char* format, const char* detail)
{
    return makeError(std::string("image: ") + format + " data is damaged: " + detail);
}

// Needs width * height * 4 bytes in pixels. For a 2 x 1 image, 8 bytes become 6: the second pixel
// is copied from offset 4 to offset 3.
std::vector<std::uint8_t> rgbOf(const Image& image)
{
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(image.width) * image.height * 3);
    for (std::size_t pixel = 0; pixel < rgb.size() / 3; ++pixel)
        std::copy_n(image.pixels.data() + pixel * 4, 3, rgb.data() + pixel * 3);
    return rgb;
}

// The dimensions come from the file's header, so this runs before anything is allocated.
Result<std::size_t> decodedSize(std::uint64_t width, std::uint64_t height, const ImageLimits& limits)
{
    // A negative limit counts as 0 and refuses every image; cast directly, it would become a huge
    // unsigned bound.
    auto maxDimension = static_cast<std::uint64_t>(std::max(limits.maxDimension, 0));
    if (width > maxDimension || height > maxDimension) {
        return makeError("image: " + std::to_string(width) + " x " + std::to_string(height) + " exceeds the limit of "
            + std::to_string(limits.maxDimension));
    }
    if (width == 0 || height == 0)
        return makeError("image: " + std::to_string(width) + " x " + std::to_string(height) + " has no pixels");
    // Dividing the limit avoids a product that could overflow, and width is not 0 by now. With the
    // default 128 MiB and a width of 8192 the quotient is 4096, so a height of 4096 passes and
    // 4097 is refused.
    if (height > limits.maxBytes / 4 / width) {
        return makeError("image: " + std::to_string(width) + " x " + std::to_string(height) + " needs "
            + std::to_string(width * height * 4) + " bytes, over the limit of " + std::to_string(limits.maxBytes));
    }
    return static_cast<std::size_t>(width * height * 4);
}

// The leading bytes alone choose the decoder; a file's extension plays no part. Errors are
// returned without a log line, which is left to the callers.
Result<Image> decodeWith(const ImageCodec& codec, std::span<const std::uint8_t> bytes, const ImageLimits& limits)
{
    if (bytes.empty())
        return makeError("image: the body is empty");
    if (startsWith(bytes, pngSignature))
        return codec.decodePng(bytes, limits);
    if (startsWith(bytes, jpegSignature))
        return codec.decodeJpeg(bytes, limits);
    return makeError("image: not a PNG or JPEG body");
}

const ImageCodec& builtInImageCodec()
{
#if SNAKE_WITH_SYSTEM_IMAGES
    return systemImageCodec();
#else
    return portableImageCodec();
#endif
}

} // namespace codec

// Logs the failure and still returns it, so a caller need not log it again.
Result<Image> decodeImage(std::span<const std::uint8_t> bytes, ImageLimits limits)
{
    auto image = decode(bytes, limits);
    if (!image)
        LOG_WARNING("%s", image.error().c_str());
    return image;
}

Result<Image> loadImageFile(const std::string& path, ImageLimits limits)
{
    auto bytes = FileUtils::readFile(path);
    if (!bytes) {
        LOG_WARNING("image: %s", bytes.error().c_str());
        // The file error gets its prefix here, while decodeWith's own errors already start with
        // it.
        return makeError("image: " + bytes.error());
    }
    // Goes through decode and not decodeImage, so a bad file gives one warning, with its path,
    // instead of two.
    auto image = decode(*bytes, limits);
    if (!image) {
        LOG_WARNING("%s (%s)", image.error().c_str(), path.c_str());
        return makeError(image.error() + " (" + path + ")");
    }
    return image;
}

Result<void> saveImageAsPng(const Image& image, const std::string& path)
{
    if (image.empty()) {
        LOG_WARNING("image: cannot save an empty image as %s", path.c_str());
        return makeError("image: cannot save an empty image as " + path);
    }
    // The pixel buffer must match the dimensions, because the encoder is handed only the image and
    // takes its size from there.
    assert(image.pixels.size() == static_cast<std::size_t>(image.width) * image.height * 4);
    auto bytes = codec::builtInImageCodec().encodePng(image);
    if (!bytes) {
        LOG_WARNING("%s (%s)", bytes.error().c_str(), path.c_str());
        return makeError(bytes.error() + " (" + path + ")");
    }
    // The whole PNG is encoded in memory before the path is touched, so a failed encoding leaves a
    // file already there as it was.
    auto written = FileUtils::writeFileAtomically(path, *bytes);
    if (!written) {
        LOG_WARNING("image: %s", written.error().c_str());
        return makeError("image: " + written.error());
    }
    return {};
}

} // namespace engine
