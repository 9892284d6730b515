"""PNG writing and reading for 8-bit RGB and RGBA images, on zlib alone.

Filtering works on whole rows at once: a row is one big integer and the
byte-wise differences are done with carry-free arithmetic, which keeps a
720 x 1280 picture well under a second.
"""
import struct
import zlib


def _chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def _high_bits(length):
    return int.from_bytes(b"\x80" * length, "big")


def _subtract(a, b, high):
    """Byte-wise (a - b) mod 256 of two rows packed into integers."""
    return ((a | high) - (b & ~high)) ^ ((a ^ ~b) & high)


def _average(a, b, low_bits):
    """Byte-wise floor((a + b) / 2); `low_bits` has 0x7f in every byte."""
    return (a & b) + (((a ^ b) >> 1) & low_bits)


def write_png(path, width, height, pixels, channels):
    """Writes `pixels` (bytes, rows top-down, `channels` 3 or 4 per pixel)."""
    stride = width * channels
    high = _high_bits(stride)
    mask = (1 << (8 * stride)) - 1
    low_bits = mask ^ high
    shift = 8 * channels
    raw = bytearray()
    previous = 0
    for row_index in range(height):
        row_bytes = pixels[row_index * stride:(row_index + 1) * stride]
        row = int.from_bytes(row_bytes, "big")
        left = row >> shift
        candidates = [
            (0, row_bytes),
            (1, (_subtract(row, left, high) & mask).to_bytes(stride, "big")),
            (2, (_subtract(row, previous, high) & mask).to_bytes(stride, "big")),
            (3, (_subtract(row, _average(left, previous, low_bits), high) & mask).to_bytes(stride, "big")),
        ]
        kind, data = min(candidates, key=lambda c: len(zlib.compress(c[1], 1)))
        raw.append(kind)
        raw += data
        previous = row
    color_type = 6 if channels == 4 else 2
    header = struct.pack(">IIBBBBB", width, height, 8, color_type, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(_chunk(b"IHDR", header))
        out.write(_chunk(b"IDAT", zlib.compress(bytes(raw), 9)))
        out.write(_chunk(b"IEND", b""))


def read_png(path):
    """Reads an 8-bit RGB or RGBA PNG; answers (width, height, RGBA bytes)."""
    with open(path, "rb") as source:
        data = source.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path}: not a PNG file")
    position = 8
    compressed = bytearray()
    width = height = channels = 0
    while position < len(data):
        (length,) = struct.unpack(">I", data[position:position + 4])
        kind = data[position + 4:position + 8]
        body = data[position + 8:position + 8 + length]
        position += 12 + length
        if kind == b"IHDR":
            width, height, depth, color_type, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or color_type not in (2, 6) or interlace:
                raise ValueError(f"{path}: only 8-bit RGB or RGBA without interlacing is read")
            channels = 4 if color_type == 6 else 3
        elif kind == b"IDAT":
            compressed += body
    raw = zlib.decompress(bytes(compressed))
    stride = width * channels
    out = bytearray(stride * height)
    previous = bytearray(stride)
    for row_index in range(height):
        start = row_index * (stride + 1)
        kind = raw[start]
        row = bytearray(raw[start + 1:start + 1 + stride])
        if kind == 1:
            for i in range(channels, stride):
                row[i] = (row[i] + row[i - channels]) & 255
        elif kind == 2:
            for i in range(stride):
                row[i] = (row[i] + previous[i]) & 255
        elif kind == 3:
            for i in range(stride):
                left = row[i - channels] if i >= channels else 0
                row[i] = (row[i] + ((left + previous[i]) >> 1)) & 255
        elif kind == 4:
            for i in range(stride):
                left = row[i - channels] if i >= channels else 0
                up = previous[i]
                corner = previous[i - channels] if i >= channels else 0
                estimate = left + up - corner
                pa, pb, pc = abs(estimate - left), abs(estimate - up), abs(estimate - corner)
                predictor = left if pa <= pb and pa <= pc else (up if pb <= pc else corner)
                row[i] = (row[i] + predictor) & 255
        out[row_index * stride:(row_index + 1) * stride] = row
        previous = row
    if channels == 3:
        rgba = bytearray(width * height * 4)
        rgba[0::4] = out[0::3]
        rgba[1::4] = out[1::3]
        rgba[2::4] = out[2::3]
        rgba[3::4] = b"\xff" * (width * height)
        out = rgba
    return width, height, bytes(out)
