// The image decoder: any bytes, as a downloaded promotion image would be.
#include "engine/Image.h"
#include "fuzz/FuzzSupport.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzing::quietLog();
    // Small limits keep each input fast; the checks are the same.
    engine::ImageLimits limits;
    limits.maxDimension = 2048;
    limits.maxBytes = std::size_t(16) << 20;
    auto image = engine::decodeImage({ data, size }, limits);
    if (!image)
        return 0;
    if (image->pixels.size() != static_cast<std::size_t>(image->width) * image->height * 4)
        std::abort();
    if (image->width <= 256 && image->height <= 256)
        (void)engine::saveImageAsPng(*image, fuzzing::scratchFolder() + "decoded.png");
    return 0;
}
