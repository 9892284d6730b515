// The desktop's image codec: libpng and libjpeg-turbo decode into RGBA,
// libpng writes screenshots.
#include "engine/ImageCodec.h"

#include <algorithm>
#include <cassert>
#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>
#include <png.h>

namespace engine::codec {

namespace {

Result<Image> decodePng(std::span<const std::uint8_t> bytes, const ImageLimits& limits)
{
    png_image png {};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) {
        png_image_free(&png);
        return damaged("PNG", png.message);
    }
    auto size = decodedSize(png.width, png.height, limits);
    if (!size) {
        png_image_free(&png);
        return makeError(size.error());
    }

    // libpng expands palettes, grey, 16-bit samples and missing alpha; the
    // 8-bit sRGB formats keep alpha straight.
    png.format = PNG_FORMAT_RGBA;
    Image image;
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.pixels.resize(*size);
    if (!png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr)) {
        png_image_free(&png);
        return damaged("PNG", png.message);
    }
    return image;
}

struct JpegErrors {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// libjpeg's default would print and exit(); ours remembers the text and jumps back.
[[noreturn]] void abandonJpeg(j_common_ptr decoder)
{
    auto* errors = reinterpret_cast<JpegErrors*>(decoder->err);
    errors->base.format_message(decoder, errors->message);
    std::longjmp(errors->jump, 1);
}

// A corrupt-data warning (a body cut short, bytes out of place) would leave
// grey or shifted rows in the picture, so it ends the decoding like an error.
void judgeJpegMessage(j_common_ptr decoder, int level)
{
    if (level < 0)
        abandonJpeg(decoder);
}

void discardJpegOutput(j_common_ptr) { }

// Decodes into `image`, which lives outside this frame so that its state is
// certain after the jump back. No object with a destructor may be alive in
// here across a libjpeg call: the jump would skip it.
Result<void> readJpeg(std::span<const std::uint8_t> bytes, const ImageLimits& limits, Image& image)
{
    jpeg_decompress_struct decoder;
    JpegErrors errors;
    decoder.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = abandonJpeg;
    errors.base.emit_message = judgeJpegMessage;
    errors.base.output_message = discardJpegOutput;
    errors.message[0] = '\0';
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&decoder);
        return damaged("JPEG", errors.message);
    }
    jpeg_create_decompress(&decoder);
    jpeg_mem_src(&decoder, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&decoder, TRUE);
    {
        auto size = decodedSize(decoder.image_width, decoder.image_height, limits);
        if (!size) {
            jpeg_destroy_decompress(&decoder);
            return makeError(size.error());
        }
        image.pixels.resize(*size);
    }
    image.width = static_cast<int>(decoder.image_width);
    image.height = static_cast<int>(decoder.image_height);

    // libjpeg-turbo writes the alpha byte as 255.
    decoder.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&decoder);
    assert(decoder.output_width == decoder.image_width && decoder.output_components == 4);
    while (decoder.output_scanline < decoder.output_height) {
        JSAMPROW row = image.pixels.data() + static_cast<std::size_t>(decoder.output_scanline) * image.width * 4;
        jpeg_read_scanlines(&decoder, &row, 1);
    }
    jpeg_finish_decompress(&decoder);
    jpeg_destroy_decompress(&decoder);
    return {};
}

Result<Image> decodeJpeg(std::span<const std::uint8_t> bytes, const ImageLimits& limits)
{
    Image image;
    auto read = readJpeg(bytes, limits, image);
    if (!read)
        return makeError(read.error());
    return image;
}

void appendPngBytes(png_structp png, png_bytep data, png_size_t length)
{
    auto* bytes = static_cast<std::string*>(png_get_io_ptr(png));
    bytes->append(reinterpret_cast<const char*>(data), length);
}

void flushNothing(png_structp) { }

// Screenshots are written often (tests, bug reports): the fastest zlib level
// keeps a 720 x 1280 picture to a few milliseconds instead of half a second.
Result<std::string> encodePng(const Image& image)
{
    std::vector<std::uint8_t> rgb = rgbOf(image);

    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return makeError("image: cannot encode a PNG: out of memory");
    png_infop info = png_create_info_struct(png);
    std::string bytes;
    std::vector<png_bytep> rows(image.height);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return makeError("image: cannot encode a PNG");
    }
    png_set_write_fn(png, &bytes, appendPngBytes, flushNothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
        PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    for (int y = 0; y < image.height; ++y)
        rows[y] = rgb.data() + static_cast<std::size_t>(y) * image.width * 3;
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

} // namespace

const ImageCodec& systemImageCodec()
{
    static const ImageCodec codec { "libpng and libjpeg", decodePng, decodeJpeg, encodePng };
    return codec;
}

} // namespace engine::codec
