/*
 * Tests image decoding, file loading and PNG saving on images whose right answer is known in
 * advance. PNG and JPEG bodies are built in memory with libpng, libjpeg and zlib rather than read
 * from stored files, so each expected pixel can be worked out from the samples beside it. A shared
 * fixture gives each test a temporary directory and collects the engine's log lines through a
 * sink. Failure tests can therefore check both the returned error text and how much was logged.
 */
#include "engine/Image.h"

#include "BadImageBodies.h"
#include "engine/Log.h"
#include "support/TemporaryDirectory.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

namespace {

using engine::Image;
using engine::LogLevel;
using testing::HasSubstr;
using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

// Fills the image row by row, cycling through `colours`, which must not be empty because its size
// is the divisor. With 5 x 3 pixels and four colours, row 1 starts at index 5 and so at colour 1,
// and row 2 at colour 2. No two of those rows are alike, and a mixed-up row or column shows.
Image makeImage(int width, int height, const std::vector<std::array<std::uint8_t, 4>>& colours)
{
    Image image;
    image.width = width;
    image.height = height;
    for (int index = 0; index < width * height; ++index) {
        const auto& colour = colours[static_cast<std::size_t>(index) % colours.size()];
        image.pixels.insert(image.pixels.end(), colour.begin(), colour.end());
    }
    return image;
}

// Encodes `samples` with libpng's own writer, in the layout that `format` names.
Bytes encodePng(int width, int height, png_uint_32 format, const void* samples, const void* colourMap = nullptr,
    int colourMapEntries = 0)
{
    // libpng's simplified API needs the structure zeroed and `version` set before any call.
    png_image png {};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(width);
    png.height = static_cast<png_uint_32>(height);
    png.format = format;
    png.colormap_entries = static_cast<png_uint_32>(colourMapEntries);
    png_alloc_size_t size = 0;
    // This first pass only measures: libpng is given no buffer and writes the needed byte count
    // into `size`. A row stride of 0 means tightly packed rows.
    EXPECT_TRUE(png_image_write_get_memory_size(png, size, 0, samples, 0, colourMap)) << png.message;
    Bytes bytes(size);
    // `size` goes in as the buffer's capacity and comes back as the number of bytes written, hence
    // the resize that follows.
    EXPECT_TRUE(png_image_write_to_memory(&png, bytes.data(), &size, 0, samples, 0, colourMap)) << png.message;
    bytes.resize(size);
    return bytes;
}

// Takes tightly packed 8-bit samples, `width * height * components` of them; a component count of
// 1 means grey and any other is treated as RGB.
Bytes encodeJpeg(int width, int height, int components, const Bytes& samples)
{
    jpeg_compress_struct encoder;
    jpeg_error_mgr errors;
    // The error manager has to be in place before jpeg_create_compress, which may already report
    // through it.
    encoder.err = jpeg_std_error(&errors);
    jpeg_create_compress(&encoder);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Starting from a null buffer makes libjpeg allocate the output itself. The caller owns it, so
    // it is copied into `bytes` and then released with free; destroying the encoder does not
    // release it.
    jpeg_mem_dest(&encoder, &buffer, &size);
    encoder.image_width = static_cast<JDIMENSION>(width);
    encoder.image_height = static_cast<JDIMENSION>(height);
    encoder.input_components = components;
    encoder.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    // The defaults depend on `in_color_space`, so that is set first, and the quality is applied on
    // top of the defaults.
    jpeg_set_defaults(&encoder);
    jpeg_set_quality(&encoder, 95, TRUE);
    jpeg_start_compress(&encoder, TRUE);
    while (encoder.next_scanline < encoder.image_height) {
        // jpeg_write_scanlines advances `next_scanline`, which both ends the loop and selects the
        // row. The cast is there because libjpeg's row type is not const, though it only reads the
        // samples.
        auto* row = const_cast<JSAMPLE*>(samples.data()) + encoder.next_scanline * width * components;
        jpeg_write_scanlines(&encoder, &row, 1);
    }
    jpeg_finish_compress(&encoder);
    Bytes bytes(buffer, buffer + size);
    jpeg_destroy_compress(&encoder);
    std::free(buffer);
    return bytes;
}

using bad_images::appendBigEndian;
using bad_images::appendChunk;

// A well-formed PNG whose header claims `width` x `height`; its one IDAT is far too short for that.
Bytes handMadePng(std::uint32_t width, std::uint32_t height)
{
    Bytes png = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };
    Bytes header;
    appendBigEndian(header, width);
    appendBigEndian(header, height);
    header.insert(header.end(), { 8, 6, 0, 0, 0 }); // 8-bit RGBA, deflate, no filter, no interlace
    appendChunk(png, "IHDR", header);
    // One filter byte and one RGBA pixel: enough for a 1 x 1 image, whatever size the header
    // claims.
    Bytes row(1 + 4, 0);
    // compressBound gives the worst-case size; compress then stores the real length in
    // `compressedSize`, and the vector is cut to it so that the chunk carries no padding.
    Bytes compressed(compressBound(static_cast<uLong>(row.size())));
    uLongf compressedSize = static_cast<uLongf>(compressed.size());
    compress(compressed.data(), &compressedSize, row.data(), static_cast<uLong>(row.size()));
    compressed.resize(compressedSize);
    appendChunk(png, "IDAT", compressed);
    appendChunk(png, "IEND", {});
    return png;
}

class ImageTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(temporary.path().empty());
        directory = temporary.path();
        // The sink captures this fixture, so TearDown has to detach it before the fixture is
        // destroyed. The text is copied into a string because a string_view does not own its
        // characters.
        engine::setLogSink([this](LogLevel level, std::string_view line) { logLines.emplace_back(level, line); });
    }
    void TearDown() override { engine::setLogSink({}); }

    // Compares all four channels. The default tolerance of 0 demands equality; the JPEG tests pass
    // a margin because that compression is lossy.
    void expectPixel(const Image& image, int x, int y, std::array<std::uint8_t, 4> expected, int tolerance = 0)
    {
        const std::uint8_t* pixel = image.pixelAt(x, y);
        for (int channel = 0; channel < 4; ++channel)
            EXPECT_NEAR(pixel[channel], expected[channel], tolerance)
                << "pixel " << x << "," << y << " channel " << channel;
    }

    TemporaryDirectory temporary { "image" };
    fs::path directory;
    std::vector<std::pair<LogLevel, std::string>> logLines;
};

TEST_F(ImageTest, SavedPngDecodesToTheSameColoursFullyOpaque)
{
    // The alphas 0 and 128 matter here: those pixels must come back with their colour unchanged
    // and alpha 255, neither blended nor premultiplied.
    Image original = makeImage(5, 3, { { 255, 0, 0, 255 }, { 0, 128, 255, 0 }, { 17, 34, 51, 128 }, { 0, 0, 0, 255 } });
    std::string path = (directory / "vemo_17.png").string();
    ASSERT_TRUE(engine::saveImageAsPng(original, path));
    EXPECT_EQ(std::distance(fs::directory_iterator(directory), fs::directory_iterator()), 1) << "no temporary left";

    auto loaded = engine::loadImageFile(path);
    ASSERT_TRUE(loaded) << loaded.error();
    ASSERT_EQ(loaded->width, 5);
    ASSERT_EQ(loaded->height, 3);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            const std::uint8_t* source = original.pixelAt(x, y);
            expectPixel(*loaded, x, y, { source[0], source[1], source[2], 255 });
        }
    }

    // Decoded images are always compared as RGBA, which cannot show whether the file itself stores
    // alpha, so libpng is asked for the file's own format. Only the header is read, and
    // png_image_free releases the state which that leaves open.
    png_image header {};
    header.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&header, path.c_str()));
    EXPECT_EQ(header.format, PNG_FORMAT_RGB) << "8-bit RGB, no alpha";
    png_image_free(&header);
}

TEST_F(ImageTest, SavingFailuresAreErrorsWithALogLine)
{
    Image empty;
    auto emptySaved = engine::saveImageAsPng(empty, (directory / "empty.png").string());
    ASSERT_FALSE(emptySaved);
    EXPECT_THAT(emptySaved.error(), HasSubstr("empty image"));

    // The directory `missing` is never created, so the file cannot be opened for writing.
    std::string unreachable = (directory / "missing" / "x.png").string();
    auto unreachableSaved = engine::saveImageAsPng(makeImage(1, 1, { { 1, 2, 3, 4 } }), unreachable);
    ASSERT_FALSE(unreachableSaved);
    EXPECT_THAT(unreachableSaved.error(), HasSubstr(unreachable));
    EXPECT_EQ(logLines.size(), 2u);
}

// Every PNG layout comes out as straight RGBA: a half-transparent pixel keeps its colour.
TEST_F(ImageTest, EveryPngLayoutDecodesToStraightRgba)
{
    const std::uint8_t rgba[] = { 200, 100, 50, 255, 200, 100, 50, 128, 10, 20, 30, 0, 0, 255, 0, 255 };
    const std::uint8_t greyAlpha[] = { 90, 255, 90, 128, 200, 0, 0, 255 };
    const std::uint8_t grey[] = { 0, 90, 200, 255 };
    const std::uint8_t rgb[] = { 1, 2, 3, 250, 251, 252, 9, 8, 7, 0, 0, 0 };
    const std::uint8_t paletteIndices[] = { 0, 1, 1, 0 };
    const std::uint8_t palette[] = { 255, 0, 0, 255, 0, 0, 255, 64 };
    // libpng takes this layout as linear light with premultiplied alpha. Full or zero channels at
    // full alpha come out as 255 or 0 under either reading, so no gamma rounding enters the
    // expected values.
    const std::uint16_t deep[]
        = { 65535, 0, 0, 65535, 0, 65535, 0, 65535, 0, 0, 65535, 65535, 65535, 65535, 65535, 65535 };

    struct Case {
        const char* layout;
        Bytes body;
        std::array<std::array<std::uint8_t, 4>, 4> expected;
    };
    const Case cases[] = {
        { "RGBA", encodePng(2, 2, PNG_FORMAT_RGBA, rgba),
            { { { 200, 100, 50, 255 }, { 200, 100, 50, 128 }, { 10, 20, 30, 0 }, { 0, 255, 0, 255 } } } },
        { "grey and alpha", encodePng(2, 2, PNG_FORMAT_GA, greyAlpha),
            { { { 90, 90, 90, 255 }, { 90, 90, 90, 128 }, { 200, 200, 200, 0 }, { 0, 0, 0, 255 } } } },
        { "grey", encodePng(2, 2, PNG_FORMAT_GRAY, grey),
            { { { 0, 0, 0, 255 }, { 90, 90, 90, 255 }, { 200, 200, 200, 255 }, { 255, 255, 255, 255 } } } },
        { "RGB", encodePng(2, 2, PNG_FORMAT_RGB, rgb),
            { { { 1, 2, 3, 255 }, { 250, 251, 252, 255 }, { 9, 8, 7, 255 }, { 0, 0, 0, 255 } } } },
        { "palette with transparency", encodePng(2, 2, PNG_FORMAT_RGBA_COLORMAP, paletteIndices, palette, 2),
            { { { 255, 0, 0, 255 }, { 0, 0, 255, 64 }, { 0, 0, 255, 64 }, { 255, 0, 0, 255 } } } },
        { "16-bit RGBA", encodePng(2, 2, PNG_FORMAT_LINEAR_RGB_ALPHA, deep),
            { { { 255, 0, 0, 255 }, { 0, 255, 0, 255 }, { 0, 0, 255, 255 }, { 255, 255, 255, 255 } } } },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.layout);
        auto image = engine::decodeImage(test.body);
        ASSERT_TRUE(image) << image.error();
        ASSERT_EQ(image->width, 2);
        ASSERT_EQ(image->height, 2);
        ASSERT_EQ(image->pixels.size(), 16u);
        for (int index = 0; index < 4; ++index) {
            const auto& expected = test.expected[static_cast<std::size_t>(index)];
            // A fully transparent pixel has no visible colour, so only its alpha is checked; the
            // decoder is free to return any colour there.
            bool transparent = expected[3] == 0;
            const std::uint8_t* pixel = image->pixelAt(index % 2, index / 2);
            if (transparent)
                EXPECT_EQ(pixel[3], 0) << "pixel " << index;
            else
                expectPixel(*image, index % 2, index / 2, expected);
        }
    }
    EXPECT_TRUE(logLines.empty());
}

TEST_F(ImageTest, JpegDecodesOpaque)
{
    const int size = 16;
    Bytes colour;
    Bytes grey;
    for (int index = 0; index < size * size; ++index) {
        // Columns 0 to 7 get one colour and 8 to 15 the other. The pixels checked below lie in
        // columns 1 and 14, away from the edge where compression smears the two together.
        bool left = index % size < size / 2;
        colour.insert(colour.end(), { std::uint8_t(left ? 220 : 20), 120, std::uint8_t(left ? 30 : 230) });
        grey.push_back(left ? 40 : 210);
    }

    auto colourImage = engine::decodeImage(encodeJpeg(size, size, 3, colour));
    ASSERT_TRUE(colourImage) << colourImage.error();
    ASSERT_EQ(colourImage->width, size);
    ASSERT_EQ(colourImage->height, size);
    expectPixel(*colourImage, 1, 1, { 220, 120, 30, 255 }, 8);
    expectPixel(*colourImage, size - 2, size - 2, { 20, 120, 230, 255 }, 8);

    auto greyImage = engine::decodeImage(encodeJpeg(size, size, 1, grey));
    ASSERT_TRUE(greyImage) << greyImage.error();
    expectPixel(*greyImage, 1, size - 2, { 40, 40, 40, 255 }, 4);
    expectPixel(*greyImage, size - 2, 1, { 210, 210, 210, 255 }, 4);
    // Alpha is the fourth byte of each pixel, so the walk starts at 3 and steps by 4 through the
    // whole image.
    for (std::size_t alpha = 3; alpha < greyImage->pixels.size(); alpha += 4)
        ASSERT_EQ(greyImage->pixels[alpha], 255);
}

TEST_F(ImageTest, BadBodiesAreErrorsWithALogLineAndNoCrash)
{
    const std::uint8_t opaque[] = { 1, 2, 3, 255 };
    // The temporary vector lives until the end of this statement, long enough for the encoder to
    // read it.
    Bytes png = encodePng(32, 32, PNG_FORMAT_RGBA, std::vector<std::uint8_t>(32 * 32 * 4, 77).data());
    Bytes jpeg = encodeJpeg(64, 64, 3, Bytes(64 * 64 * 3, 99));
    Bytes tinyPng = encodePng(1, 1, PNG_FORMAT_RGBA, opaque);

    // At four bytes a pixel, 100000 x 100000 would need 40 billion bytes, and a height of
    // 4000000000 does not fit a signed 32-bit integer. Both are claimed by very small bodies.
    auto cases = bad_images::bodies(png, jpeg, handMadePng(100000, 100000), handMadePng(1, 4000000000u),
        bad_images::jpegClaiming(encodeJpeg(8, 8, 3, Bytes(8 * 8 * 3, 50)), 20000));
    for (const bad_images::Body& test : cases) {
        SCOPED_TRACE(test.what);
        // Cleared for each body, so the count of one below belongs to this body alone.
        logLines.clear();
        auto image = engine::decodeImage(test.body);
        ASSERT_FALSE(image);
        EXPECT_THAT(image.error(), HasSubstr(test.message));
        ASSERT_EQ(logLines.size(), 1u);
        EXPECT_EQ(logLines[0].first, LogLevel::Warning);
        EXPECT_EQ(logLines[0].second, image.error());
    }
    EXPECT_TRUE(engine::decodeImage(tinyPng)) << "the fixtures are sound before they are broken";
}

TEST_F(ImageTest, LimitsAreCheckedBeforeDecoding)
{
    Bytes png = encodePng(64, 48, PNG_FORMAT_RGBA, std::vector<std::uint8_t>(64 * 48 * 4, 5).data());

    // One less than the width of 64, while the height of 48 would pass: a single side over the
    // limit is enough to refuse the image.
    auto narrow = engine::decodeImage(png, { .maxDimension = 63 });
    ASSERT_FALSE(narrow);
    EXPECT_EQ(narrow.error(), "image: 64 x 48 exceeds the limit of 63");

    // 64 * 48 * 4 is 12288 bytes, so this limit falls short by exactly one.
    auto small = engine::decodeImage(png, { .maxBytes = 64 * 48 * 4 - 1 });
    ASSERT_FALSE(small);
    EXPECT_EQ(small.error(), "image: 64 x 48 needs 12288 bytes, over the limit of 12287");

    // Both limits are inclusive: an image that meets them exactly is accepted.
    EXPECT_TRUE(engine::decodeImage(png, { .maxDimension = 64, .maxBytes = 64 * 48 * 4 }));
}

TEST_F(ImageTest, LoadingAFileNamesItWhenItFails)
{
    std::string missing = (directory / "missing.png").string();
    auto absent = engine::loadImageFile(missing);
    ASSERT_FALSE(absent);
    EXPECT_THAT(absent.error(), HasSubstr(missing));

    std::string garbage = (directory / "garbage.png").string();
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before it is loaded.
    std::ofstream(garbage) << "not an image";
    auto unreadable = engine::loadImageFile(garbage);
    ASSERT_FALSE(unreadable);
    EXPECT_THAT(unreadable.error(), HasSubstr("not a PNG or JPEG body"));
    EXPECT_THAT(unreadable.error(), HasSubstr(garbage));
    // Two failures, two lines: an error that passes from decoding through file loading must not
    // add a further one.
    EXPECT_EQ(logLines.size(), 2u);
}

} // namespace
