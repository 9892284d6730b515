// The portable image codec: stb_image decodes PNG and JPEG into RGBA and
// stb_image_write saves screenshots, compiled into the game from stb's
// headers, so that a target without libpng and libjpeg still has images.
//
// It is held to the desktop codec's rules. The limits are checked against
// the header before any pixel memory is taken; every allocation stb makes is
// counted against a budget of a few times the decoded size, so that a
// deflate stream that would inflate without end stops instead; a PNG's chunk
// checksums and its IEND, and a JPEG's segments, its Huffman tables and its
// end marker, are checked first, since stb would decode a damaged or
// cut-short body into wrong pixels, and write past its own tables on a
// Huffman table with more than 256 codes.
#include "engine/ImageCodec.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace engine::codec {

namespace {

// What one decoding may still allocate; zero outside a decoding. Each block
// carries its size in front, so that a free or a realloc gives it back.
thread_local std::size_t allocationBudget = 0;
constexpr std::size_t blockHeader = alignof(std::max_align_t);

void* budgetedAlloc(std::size_t size)
{
    if (size > allocationBudget)
        return nullptr;
    auto* block = static_cast<unsigned char*>(std::malloc(size + blockHeader));
    if (!block)
        return nullptr;
    allocationBudget -= size;
    std::memcpy(block, &size, sizeof size);
    return block + blockHeader;
}

void budgetedFree(void* pointer)
{
    if (!pointer)
        return;
    auto* block = static_cast<unsigned char*>(pointer) - blockHeader;
    std::size_t size = 0;
    std::memcpy(&size, block, sizeof size);
    allocationBudget += size;
    std::free(block);
}

void* budgetedRealloc(void* pointer, std::size_t size)
{
    if (!pointer)
        return budgetedAlloc(size);
    auto* block = static_cast<unsigned char*>(pointer) - blockHeader;
    std::size_t old = 0;
    std::memcpy(&old, block, sizeof old);
    if (size > old && size - old > allocationBudget)
        return nullptr;
    auto* grown = static_cast<unsigned char*>(std::realloc(block, size + blockHeader));
    if (!grown)
        return nullptr;
    allocationBudget = allocationBudget + old - size;
    std::memcpy(grown, &size, sizeof size);
    return grown + blockHeader;
}

} // namespace

} // namespace engine::codec

#define STBI_MALLOC(size) ::engine::codec::budgetedAlloc(size)
#define STBI_REALLOC(pointer, size) ::engine::codec::budgetedRealloc(pointer, size)
#define STBI_FREE(pointer) ::engine::codec::budgetedFree(pointer)
#define STBI_NO_STDIO
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#pragma GCC diagnostic ignored "-Wpedantic"
#include <stb_image.h>
#include <stb_image_write.h>
#pragma GCC diagnostic pop

namespace engine::codec {

namespace {

// Room for stb's own tables and buffers on top of what the pixels take: a
// 16-bit PNG holds its inflated rows, the 16-bit samples and the 8-bit
// result at once (about five times the RGBA size), a progressive JPEG its
// coefficients beside the components and the result.
constexpr std::size_t budgetFactor = 6;
constexpr std::size_t budgetSlack = std::size_t(1) << 20;

std::uint32_t bigEndian(const std::uint8_t* bytes)
{
    return std::uint32_t(bytes[0]) << 24 | std::uint32_t(bytes[1]) << 16 | std::uint32_t(bytes[2]) << 8 | bytes[3];
}

std::uint32_t crc32(const std::uint8_t* bytes, std::size_t length)
{
    static const auto table = [] {
        std::array<std::uint32_t, 256> entries {};
        for (std::uint32_t index = 0; index < 256; ++index) {
            std::uint32_t value = index;
            for (int bit = 0; bit < 8; ++bit)
                value = (value & 1) ? 0xEDB88320u ^ (value >> 1) : value >> 1;
            entries[index] = value;
        }
        return entries;
    }();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t index = 0; index < length; ++index)
        crc = table[(crc ^ bytes[index]) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

struct PngHeader {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Walks the chunks: each whole, with its checksum right, IHDR first, IEND last.
Result<PngHeader> checkPngChunks(std::span<const std::uint8_t> bytes)
{
    std::size_t at = 8;
    PngHeader header;
    bool first = true;
    while (true) {
        if (bytes.size() - at < 12)
            return damaged("PNG", "the body ends before its IEND chunk");
        std::uint32_t length = bigEndian(bytes.data() + at);
        if (length > 0x7FFFFFFFu || bytes.size() - at - 12 < length)
            return damaged("PNG", "a chunk runs past the end of the body");
        const std::uint8_t* type = bytes.data() + at + 4;
        if (crc32(type, length + 4) != bigEndian(type + 4 + length))
            return damaged("PNG", "a chunk's checksum is wrong");
        if (first) {
            if (std::memcmp(type, "IHDR", 4) != 0 || length != 13)
                return damaged("PNG", "the first chunk is not IHDR");
            header.width = bigEndian(type + 4);
            header.height = bigEndian(type + 8);
            if (header.width > 0x7FFFFFFFu || header.height > 0x7FFFFFFFu)
                return damaged("PNG", "the dimensions are out of range");
            first = false;
        }
        at += 12 + length;
        if (std::memcmp(type, "IEND", 4) == 0)
            return header;
    }
}

// Walks the markers from the start of the image to its end, over the scans'
// entropy-coded data: each segment whole, every Huffman table's code counts
// adding up to no more than its 256 symbols (stb_image would write past its
// table on more), and the end-of-image marker after the last scan (stb reads
// a body cut short as if it went on in zeros).
Result<void> checkJpegSegments(std::span<const std::uint8_t> bytes)
{
    std::size_t at = 2;
    bool scanned = false;
    while (true) {
        if (bytes.size() - at < 2)
            return damaged("JPEG", scanned ? "the body ends before its last scan does" : "the body ends before a scan");
        if (bytes[at] != 0xFF)
            return damaged("JPEG", "bytes out of place between segments");
        std::uint8_t marker = bytes[at + 1];
        if (marker == 0xFF) { // fill
            ++at;
            continue;
        }
        if (marker == 0xD9) {
            if (!scanned)
                return damaged("JPEG", "the image ends before a scan");
            return {};
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
            at += 2;
            continue;
        }
        if (bytes.size() - at < 4)
            return damaged("JPEG", "a segment runs past the end of the body");
        std::size_t length = std::size_t(bytes[at + 2]) << 8 | bytes[at + 3];
        if (length < 2 || bytes.size() - at - 2 < length)
            return damaged("JPEG", "a segment runs past the end of the body");
        if (marker == 0xC4) {
            std::size_t table = at + 4;
            std::size_t end = at + 2 + length;
            while (table < end) {
                if (end - table < 17)
                    return damaged("JPEG", "a Huffman table is cut short");
                std::size_t symbols = 0;
                for (std::size_t count = 1; count <= 16; ++count)
                    symbols += bytes[table + count];
                if (symbols > 256 || end - table - 17 < symbols)
                    return damaged("JPEG", "a Huffman table has more codes than it can hold");
                table += 17 + symbols;
            }
        }
        at += 2 + length;
        if (marker == 0xDA) {
            // The entropy-coded data: a 0xFF in it is followed by 0 (a
            // stuffed byte) or a restart marker; anything else ends the scan.
            scanned = true;
            while (bytes.size() - at >= 2
                && !(bytes[at] == 0xFF && bytes[at + 1] != 0 && (bytes[at + 1] < 0xD0 || bytes[at + 1] > 0xD7)))
                ++at;
        }
    }
}

Result<Image> decodeBudgeted(std::span<const std::uint8_t> bytes, const char* format, std::uint64_t width,
    std::uint64_t height, const ImageLimits& limits)
{
    auto size = decodedSize(width, height, limits);
    if (!size)
        return makeError(size.error());
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return damaged(format, "the body is too large");

    allocationBudget = *size * budgetFactor + budgetSlack;
    int decodedWidth = 0;
    int decodedHeight = 0;
    int channels = 0;
    stbi_uc* pixels = stbi_load_from_memory(
        bytes.data(), static_cast<int>(bytes.size()), &decodedWidth, &decodedHeight, &channels, 4);
    if (!pixels) {
        allocationBudget = 0;
        return damaged(format, stbi_failure_reason());
    }
    Image image;
    if (static_cast<std::uint64_t>(decodedWidth) == width && static_cast<std::uint64_t>(decodedHeight) == height) {
        image.width = decodedWidth;
        image.height = decodedHeight;
        image.pixels.assign(pixels, pixels + *size);
    }
    stbi_image_free(pixels);
    allocationBudget = 0;
    if (image.empty())
        return damaged(format, "the decoded size is not the header's");
    return image;
}

Result<Image> decodePng(std::span<const std::uint8_t> bytes, const ImageLimits& limits)
{
    auto header = checkPngChunks(bytes);
    if (!header)
        return makeError(header.error());
    return decodeBudgeted(bytes, "PNG", header->width, header->height, limits);
}

Result<Image> decodeJpeg(std::span<const std::uint8_t> bytes, const ImageLimits& limits)
{
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return damaged("JPEG", "the body is too large");
    if (auto whole = checkJpegSegments(bytes); !whole)
        return makeError(whole.error());
    int width = 0;
    int height = 0;
    int channels = 0;
    // Reading the header takes the decoder's state and no pixels.
    allocationBudget = budgetSlack;
    int known = stbi_info_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width, &height, &channels);
    allocationBudget = 0;
    if (!known)
        return damaged("JPEG", stbi_failure_reason());
    return decodeBudgeted(bytes, "JPEG", static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height), limits);
}

void appendBytes(void* context, void* data, int length)
{
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(length));
}

// Screenshots are written often: the fastest deflate level, as the desktop's.
Result<std::string> encodePng(const Image& image)
{
    std::vector<std::uint8_t> rgb = rgbOf(image);
    std::string bytes;
    static const bool fastest = [] {
        stbi_write_png_compression_level = 1;
        return true;
    }();
    (void)fastest;
    int written
        = stbi_write_png_to_func(appendBytes, &bytes, image.width, image.height, 3, rgb.data(), image.width * 3);
    if (!written)
        return makeError("image: cannot encode a PNG");
    return bytes;
}

} // namespace

const ImageCodec& portableImageCodec()
{
    static const ImageCodec codec { "stb_image", decodePng, decodeJpeg, encodePng };
    return codec;
}

} // namespace engine::codec
