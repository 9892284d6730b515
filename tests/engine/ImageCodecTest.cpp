// Every image codec the build has, on one table of bodies: the desktop's
// (libpng and libjpeg) and the portable one (stb_image) must decode the same
// layouts to the same straight RGBA, and refuse the same damaged or
// oversized bodies before they take the memory their headers claim.
#include "engine/ImageCodec.h"

#include "BadImageBodies.h"
#include "engine/FileUtils.h"
#include "engine/Image.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#define STBI_WRITE_NO_STDIO
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wpedantic"
#include <stb_image_write.h>
#pragma GCC diagnostic pop

namespace {

using Bytes = std::vector<std::uint8_t>;
using engine::codec::ImageCodec;
using testing::HasSubstr;

// stb calls this with the output in pieces, possibly many for one image, so each is appended;
// context is the Bytes that the caller passed in.
void appendToBytes(void* context, void* data, int size)
{
    auto* bytes = static_cast<Bytes*>(context);
    auto* from = static_cast<const std::uint8_t*>(data);
    bytes->insert(bytes->end(), from, from + size);
}

// samples must hold width * height * channels bytes with no padding between rows, as the stride
// passed is exactly one row of samples.
Bytes writePng(int width, int height, int channels, const std::uint8_t* samples)
{
    Bytes bytes;
    EXPECT_TRUE(stbi_write_png_to_func(appendToBytes, &bytes, width, height, channels, samples, width * channels));
    return bytes;
}

Bytes writeJpeg(int width, int height, int channels, const Bytes& samples)
{
    Bytes bytes;
    // The high quality of 95 keeps the loss small enough for colours to be compared within a
    // narrow margin.
    EXPECT_TRUE(stbi_write_jpg_to_func(appendToBytes, &bytes, width, height, channels, samples.data(), 95));
    return bytes;
}

using bad_images::appendBigEndian;
using bad_images::appendChunk;

// A PNG of our own making: `rows` are the filtered scanlines (a filter byte
// before each), deflated whole into one IDAT.
Bytes handMadePng(std::uint32_t width, std::uint32_t height, std::uint8_t depth, std::uint8_t colourType, Bytes rows,
    const Bytes& palette = {}, const Bytes& transparency = {})
{
    // The width and height go into the header unchecked against rows. That is deliberate use for
    // the tests below, which claim huge sizes over a few bytes of data.
    Bytes png = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };
    Bytes header;
    appendBigEndian(header, width);
    appendBigEndian(header, height);
    // The three zeros are the compression, filter and interlace methods: the standard ones,
    // without interlacing.
    header.insert(header.end(), { depth, colourType, 0, 0, 0 });
    appendChunk(png, "IHDR", header);
    // The order matters: PNG wants the palette before its transparency, and both before the image
    // data.
    if (!palette.empty())
        appendChunk(png, "PLTE", palette);
    if (!transparency.empty())
        appendChunk(png, "tRNS", transparency);
    int compressedSize = 0;
    unsigned char* compressed = stbi_zlib_compress(rows.data(), static_cast<int>(rows.size()), &compressedSize, 8);
    appendChunk(png, "IDAT", Bytes(compressed, compressed + compressedSize));
    // stb allocates the compressed buffer and leaves it to the caller, so it is released once the
    // chunk has its copy.
    STBIW_FREE(compressed);
    appendChunk(png, "IEND", {});
    return png;
}

struct NamedCodec {
    const ImageCodec* codec;
};

// Which codecs appear depends on the build, so the suite may run once or twice. They are held by
// address and not owned.
std::vector<NamedCodec> builtCodecs()
{
    std::vector<NamedCodec> codecs;
#if SNAKE_WITH_SYSTEM_IMAGES
    codecs.push_back({ &engine::codec::systemImageCodec() });
#endif
#if SNAKE_HAVE_PORTABLE_IMAGES
    codecs.push_back({ &engine::codec::portableImageCodec() });
#endif
    return codecs;
}

class ImageCodecTest : public testing::TestWithParam<NamedCodec> {
protected:
    engine::Result<engine::Image> decode(const Bytes& bytes, engine::ImageLimits limits = {})
    {
        return engine::codec::decodeWith(*GetParam().codec, bytes, limits);
    }
};

TEST_P(ImageCodecTest, EveryPngLayoutDecodesToStraightRgba)
{
    const std::uint8_t rgba[] = { 200, 100, 50, 255, 200, 100, 50, 128, 10, 20, 30, 0, 0, 255, 0, 255 };
    const std::uint8_t greyAlpha[] = { 90, 255, 90, 128, 200, 0, 0, 255 };
    const std::uint8_t grey[] = { 0, 90, 200, 255 };
    const std::uint8_t rgb[] = { 1, 2, 3, 250, 251, 252, 9, 8, 7, 0, 0, 0 };
    struct Case {
        const char* layout;
        Bytes body;
        std::array<std::array<std::uint8_t, 4>, 4> expected;
    };
    // The handmade rows each start with filter byte 0. In the palette case the rows 0, 0, 1 and 0,
    // 1, 0 therefore mean the indices 0 1 and 1 0: red and blue, then blue and red, with alpha 64
    // for index 1. A 16-bit row is 1 + 2 * 4 * 2 = 17 bytes, and its samples are all 0 or 65535,
    // so the result does not depend on how a codec rounds down to 8 bits.
    const Case cases[] = {
        { "RGBA", writePng(2, 2, 4, rgba),
            { { { 200, 100, 50, 255 }, { 200, 100, 50, 128 }, { 10, 20, 30, 0 }, { 0, 255, 0, 255 } } } },
        { "grey and alpha", writePng(2, 2, 2, greyAlpha),
            { { { 90, 90, 90, 255 }, { 90, 90, 90, 128 }, { 200, 200, 200, 0 }, { 0, 0, 0, 255 } } } },
        { "grey", writePng(2, 2, 1, grey),
            { { { 0, 0, 0, 255 }, { 90, 90, 90, 255 }, { 200, 200, 200, 255 }, { 255, 255, 255, 255 } } } },
        { "RGB", writePng(2, 2, 3, rgb),
            { { { 1, 2, 3, 255 }, { 250, 251, 252, 255 }, { 9, 8, 7, 255 }, { 0, 0, 0, 255 } } } },
        { "palette with transparency",
            handMadePng(2, 2, 8, 3, { 0, 0, 1, 0, 1, 0 }, { 255, 0, 0, 0, 0, 255 }, { 255, 64 }),
            { { { 255, 0, 0, 255 }, { 0, 0, 255, 64 }, { 0, 0, 255, 64 }, { 255, 0, 0, 255 } } } },
        { "16-bit RGBA",
            handMadePng(2, 2, 16, 6,
                { 0, 255, 255, 0, 0, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, //
                    0, 0, 0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255 }),
            { { { 255, 0, 0, 255 }, { 0, 255, 0, 255 }, { 0, 0, 255, 255 }, { 255, 255, 255, 255 } } } },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.layout);
        auto image = decode(test.body);
        ASSERT_TRUE(image) << image.error();
        ASSERT_EQ(image->width, 2);
        ASSERT_EQ(image->height, 2);
        ASSERT_EQ(image->pixels.size(), 16u);
        for (int index = 0; index < 4; ++index) {
            const auto& expected = test.expected[static_cast<std::size_t>(index)];
            // Pixels are listed row by row: index 2 is x 0, y 1.
            const std::uint8_t* pixel = image->pixelAt(index % 2, index / 2);
            // A fully transparent pixel's colour is nobody's business.
            for (int channel = expected[3] == 0 ? 3 : 0; channel < 4; ++channel)
                EXPECT_EQ(pixel[channel], expected[channel]) << "pixel " << index << " channel " << channel;
        }
    }
}

TEST_P(ImageCodecTest, JpegDecodesOpaqueNearItsColours)
{
    const int size = 16;
    Bytes colour;
    for (int index = 0; index < size * size; ++index) {
        // The halves meet at x = 8, the edge of a JPEG block, and the pixels compared below lie
        // away from it, so the jump in colour hardly touches them.
        bool left = index % size < size / 2;
        colour.insert(colour.end(), { std::uint8_t(left ? 220 : 20), 120, std::uint8_t(left ? 30 : 230) });
    }
    auto image = decode(writeJpeg(size, size, 3, colour));
    ASSERT_TRUE(image) << image.error();
    ASSERT_EQ(image->width, size);
    const std::uint8_t* left = image->pixelAt(1, 1);
    const std::uint8_t* right = image->pixelAt(size - 2, size - 2);
    EXPECT_NEAR(left[0], 220, 10);
    EXPECT_NEAR(left[2], 30, 10);
    EXPECT_NEAR(right[0], 20, 10);
    EXPECT_NEAR(right[2], 230, 10);
    // JPEG has no alpha, so each pixel must come out with 255.
    for (std::size_t alpha = 3; alpha < image->pixels.size(); alpha += 4)
        ASSERT_EQ(image->pixels[alpha], 255);
}

TEST_P(ImageCodecTest, DamagedOrOversizedBodiesAreRefusedWithTheirReason)
{
    Bytes png = writePng(32, 32, 4, Bytes(32 * 32 * 4, 77).data());
    Bytes jpeg = writeJpeg(64, 64, 3, Bytes(64 * 64 * 3, 99));
    // A Huffman table whose code counts add up to more than its 256 symbols.
    Bytes overfullTable = jpeg;
    // Finds the first Huffman table marker. The 16 counts start 5 bytes after it, so the last is
    // at + 20, which the loop bound keeps inside the body. Setting the last two counts to 255
    // makes the sum at least 510.
    for (std::size_t at = 0; at + 21 < overfullTable.size(); ++at) {
        if (overfullTable[at] == 0xFF && overfullTable[at + 1] == 0xC4) { // length, class and id, 16 counts
            overfullTable[at + 5 + 15] = 255;
            overfullTable[at + 5 + 14] = 255;
            break;
        }
    }
    // As RGBA the first claim would take 100000 * 100000 * 4 = 40000000000 bytes, and the second
    // has a height beyond a signed 32-bit integer. Both carry only five bytes of rows.
    auto cases = bad_images::bodies(png, jpeg, handMadePng(100000, 100000, 8, 6, { 0, 0, 0, 0, 0 }),
        handMadePng(1, 4000000000u, 8, 6, { 0, 0, 0, 0, 0 }),
        bad_images::jpegClaiming(writeJpeg(8, 8, 3, Bytes(8 * 8 * 3, 50)), 20000));
    cases.push_back({ "a JPEG with an overfull Huffman table", overfullTable, "image: JPEG data is damaged: " });
    for (const bad_images::Body& test : cases) {
        SCOPED_TRACE(test.what);
        auto image = decode(test.body);
        ASSERT_FALSE(image);
        // Only part of the message is compared, since each codec may add its own library's words
        // to it.
        EXPECT_THAT(image.error(), HasSubstr(test.message));
    }
    EXPECT_TRUE(decode(png)) << "the fixtures are sound before they are broken";
    EXPECT_TRUE(decode(jpeg));
}

// 16 x 16 in its header, but its IDAT inflates to 4 MiB, a thousand times
// that. libpng inflates row by row and stops at the header's rows; stb_image
// inflates the whole stream first, so its allocation budget must stop it.
TEST_P(ImageCodecTest, APngThatInflatesFarPastItsHeaderTakesNoMoreThanItsHeaderAllows)
{
    // The header calls for 16 rows of 1 + 16 * 4 = 65 bytes, 1040 in all, while the stream
    // inflates to 4194304. The zeros are valid rows, so a codec that stops at the header's last
    // row finds no damage.
    Bytes bomb = handMadePng(16, 16, 8, 6, Bytes(std::size_t(4) << 20, 0));
    auto image = decode(bomb);
    // The macro is used as a value here, so the build has to define it as 0 or 1.
    if (GetParam().codec == &engine::codec::builtInImageCodec() && SNAKE_WITH_SYSTEM_IMAGES) {
        ASSERT_TRUE(image) << image.error();
        EXPECT_EQ(image->pixels.size(), 16u * 16 * 4);
    } else {
        ASSERT_FALSE(image);
        EXPECT_THAT(image.error(), HasSubstr("image: PNG data is damaged: "));
    }
}

TEST_P(ImageCodecTest, LimitsAreCheckedBeforeDecoding)
{
    // Each limit is tried one short and then exact: 64 is over 63 though the height of 48 fits,
    // and 64 * 48 * 4 = 12288 is over 12287. An image exactly at both limits passes.
    Bytes png = writePng(64, 48, 4, Bytes(64 * 48 * 4, 5).data());
    auto narrow = decode(png, { .maxDimension = 63 });
    ASSERT_FALSE(narrow);
    EXPECT_EQ(narrow.error(), "image: 64 x 48 exceeds the limit of 63");
    auto small = decode(png, { .maxBytes = 64 * 48 * 4 - 1 });
    ASSERT_FALSE(small);
    EXPECT_EQ(small.error(), "image: 64 x 48 needs 12288 bytes, over the limit of 12287");
    EXPECT_TRUE(decode(png, { .maxDimension = 64, .maxBytes = 64 * 48 * 4 }));
}

// What the codec writes, it reads back: the colours, alpha dropped.
TEST_P(ImageCodecTest, ItsOwnPngReadsBackOpaque)
{
    engine::Image image;
    image.width = 3;
    image.height = 2;
    // The second pixel has alpha 0 but a colour of its own, so an encoder that multiplied by alpha
    // or cleared transparent pixels would fail.
    image.pixels = { 255, 0, 0, 255, 0, 128, 255, 0, 17, 34, 51, 128, 0, 0, 0, 255, 9, 9, 9, 9, 250, 1, 2, 3 };
    auto encoded = GetParam().codec->encodePng(image);
    ASSERT_TRUE(encoded) << encoded.error();
    auto decoded = decode(Bytes(encoded->begin(), encoded->end()));
    ASSERT_TRUE(decoded) << decoded.error();
    // Every fourth byte is alpha and must read back as 255, whatever went in.
    for (std::size_t i = 0; i < image.pixels.size(); ++i)
        EXPECT_EQ(decoded->pixels[i], i % 4 == 3 ? 255 : image.pixels[i]) << "byte " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Codecs, ImageCodecTest, testing::ValuesIn(builtCodecs()), [](const testing::TestParamInfo<NamedCodec>& codec) {
        // GoogleTest needs these suffixes to be unique and made of letters, digits or underscores.
        // The first letter of the codec's name picks one of two, so a third codec would need a
        // case of its own.
        return std::string(codec.param.codec->name[0] == 's' ? "Portable" : "System");
    });

#if SNAKE_WITH_SYSTEM_IMAGES && SNAKE_HAVE_PORTABLE_IMAGES
// Every picture of the game decodes to the same pixels with either codec:
// a portable build looks as the desktop's does.
TEST(ImageCodecs, TheGamesPicturesDecodeAlikeInBoth)
{
    // Counted so that a folder without pictures cannot pass by comparing nothing.
    int compared = 0;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(SNAKE_TEST_RESOURCES) + "/snake.bundle")) {
        if (entry.path().extension() != ".png")
            continue;
        std::string name = entry.path().filename().string();
        auto bytes = engine::FileUtils::readFile(entry.path().string());
        ASSERT_TRUE(bytes) << name;
        auto system = engine::codec::decodeWith(engine::codec::systemImageCodec(), *bytes, {});
        auto portable = engine::codec::decodeWith(engine::codec::portableImageCodec(), *bytes, {});
        ASSERT_TRUE(system) << name << ": " << system.error();
        ASSERT_TRUE(portable) << name << ": " << portable.error();
        // Compared as a plain truth value, so a mismatch prints the file's name and not two whole
        // pixel arrays.
        EXPECT_TRUE(system->pixels == portable->pixels) << name;
        ++compared;
    }
    EXPECT_GT(compared, 10);
}
#endif

} // namespace
