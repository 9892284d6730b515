// The image decoders: any bytes, as a downloaded promotion image would be,
// through the build's codec and, where it is compiled, the portable one.
#include "engine/Image.h"
#include "engine/ImageCodec.h"
#include "fuzz/FuzzSupport.h"

#include <cstdint>
#include <cstdlib>

namespace {

void checkDecoded(const engine::Result<engine::Image>& image)
{
    if (image && image->pixels.size() != static_cast<std::size_t>(image->width) * image->height * 4)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzing::quietLog();
    // Small limits keep each input fast; the checks are the same.
    engine::ImageLimits limits;
    limits.maxDimension = 2048;
    limits.maxBytes = std::size_t(16) << 20;
#if SNAKE_HAVE_PORTABLE_IMAGES && SNAKE_WITH_SYSTEM_IMAGES
    checkDecoded(engine::codec::decodeWith(engine::codec::portableImageCodec(), { data, size }, limits));
#endif
    auto image = engine::decodeImage({ data, size }, limits);
    checkDecoded(image);
    if (image && image->width <= 256 && image->height <= 256)
        (void)engine::saveImageAsPng(*image, fuzzing::scratchFolder() + "decoded.png");
    return 0;
}
