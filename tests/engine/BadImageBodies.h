// The damaged and oversized bodies every image decoder must refuse, each
// with the start of the reason it gives. The sound bodies they are broken
// from are the caller's, made with whatever encoder its build has.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace bad_images {

using Bytes = std::vector<std::uint8_t>;

struct Body {
    const char* what;
    Bytes body;
    std::string message;
};

// The pieces the callers' hand-made PNGs are written of: a big-endian word,
// and a chunk with its length and CRC.
inline void appendBigEndian(Bytes& bytes, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<std::uint8_t>(value >> shift));
}

inline std::uint32_t crc(const std::uint8_t* bytes, std::size_t size)
{
    std::uint32_t value = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        value ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            value = (value & 1) ? 0xEDB88320u ^ (value >> 1) : value >> 1;
    }
    return value ^ 0xFFFFFFFFu;
}

inline void appendChunk(Bytes& png, const char* type, const Bytes& data)
{
    appendBigEndian(png, static_cast<std::uint32_t>(data.size()));
    Bytes typed(type, type + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    png.insert(png.end(), typed.begin(), typed.end());
    appendBigEndian(png, crc(typed.data(), typed.size()));
}

// A baseline JPEG whose start of frame claims `size` x `size`.
inline Bytes jpegClaiming(Bytes jpeg, std::uint16_t size)
{
    for (std::size_t at = 0; at + 8 < jpeg.size(); ++at) {
        if (jpeg[at] == 0xFF && jpeg[at + 1] == 0xC0) { // start of frame: height, then width
            jpeg[at + 5] = jpeg[at + 7] = static_cast<std::uint8_t>(size >> 8);
            jpeg[at + 6] = jpeg[at + 8] = static_cast<std::uint8_t>(size & 0xFF);
            break;
        }
    }
    return jpeg;
}

// `png` is a sound PNG of one IDAT, `jpeg` a sound baseline JPEG, `hugePng`
// and `tallPng` well-formed PNGs claiming 100000 x 100000 and
// 1 x 4000000000, `hugeJpeg` a JPEG claiming 20000 x 20000.
inline std::vector<Body> bodies(
    const Bytes& png, const Bytes& jpeg, const Bytes& hugePng, const Bytes& tallPng, const Bytes& hugeJpeg)
{
    Bytes badCrc = png;
    badCrc[badCrc.size() - 12 - 1] ^= 0xFF; // the last byte of IDAT's checksum, before IEND
    return {
        { "empty", {}, "image: the body is empty" },
        { "garbage", { 'G', 'I', 'F', '8', '9', 'a', 0, 1, 2 }, "image: not a PNG or JPEG body" },
        { "a PNG signature alone", Bytes(png.begin(), png.begin() + 8), "image: PNG data is damaged: " },
        { "a PNG cut short", Bytes(png.begin(), png.begin() + static_cast<long>(png.size() / 2)),
            "image: PNG data is damaged: " },
        { "a PNG with a bad checksum", badCrc, "image: PNG data is damaged: " },
        { "a JPEG cut short", Bytes(jpeg.begin(), jpeg.begin() + static_cast<long>(jpeg.size() / 2)),
            "image: JPEG data is damaged: " },
        { "a JPEG start alone", { 0xFF, 0xD8, 0xFF }, "image: JPEG data is damaged: " },
        { "a PNG claiming 100000 x 100000", hugePng, "image: 100000 x 100000 exceeds the limit of 8192" },
        { "a PNG claiming 1 x 4000000000", tallPng, "image: PNG data is damaged: " },
        { "a JPEG claiming 20000 x 20000", hugeJpeg, "image: 20000 x 20000 exceeds the limit of 8192" },
    };
}

} // namespace bad_images
