"""A small stroke font: digits and capitals drawn as round-capped lines.

Glyphs are laid out on a box 10 units high (y grows downwards, 0 at the cap
line, 10 on the baseline); each glyph lists its strokes and its width.
"""
from .raster import Mask, arc_points


def _arc(cx, cy, rx, ry, start, end):
    steps = max(6, int(abs(end - start) / 12))
    return arc_points(cx, cy, rx, ry, start, end, steps)


def _turned(strokes, width):
    """The glyph turned half a turn (a 6 into a 9)."""
    return [[(width - x, 10 - y) for x, y in stroke] for stroke in strokes]


_SIX = [_arc(6.3, 7, 6.3, 7, 250, 180), _arc(3, 7, 3, 3, 0, 360)]

GLYPHS = {
    "0": (6, [_arc(3, 5, 3, 5, 0, 360)]),
    "1": (4, [[(0.4, 2.2), (2.8, 0), (2.8, 10)]]),
    "2": (6, [_arc(3, 3, 3, 3, 200, 390) + [(0, 10), (6, 10)]]),
    "3": (6, [_arc(3, 2.6, 2.8, 2.6, 210, 450) + _arc(3, 7.6, 3, 2.4, 270, 510)]),
    "4": (6, [[(4.6, 10), (4.6, 0), (0, 7), (6.2, 7)]]),
    "5": (6, [[(5.6, 0), (1.2, 0), (0.88, 4.7)] + _arc(3, 6.9, 3, 3.1, 225, 510)]),
    "6": (6, _SIX),
    "7": (6, [[(0, 0), (6, 0), (2.2, 10)]]),
    "8": (6, [_arc(3, 2.6, 2.6, 2.6, 0, 360), _arc(3, 7.4, 3, 2.6, 0, 360)]),
    "9": (6, _turned(_SIX, 6)),
    "A": (6, [[(0, 10), (3, 0), (6, 10)], [(1.1, 6.6), (4.9, 6.6)]]),
    "B": (6, [[(0, 4.8), (0, 0), (3.4, 0)] + _arc(3.4, 2.4, 2.4, 2.4, -90, 90) + [(0, 4.8)],
              [(0, 4.8), (3.6, 4.8)] + _arc(3.6, 7.4, 2.6, 2.6, -90, 90) + [(0, 10), (0, 4.8)]]),
    "C": (6, [_arc(3.3, 5, 3.3, 5, 320, 40)]),
    "D": (6, [[(0, 0), (0, 10), (2.4, 10)] + _arc(2.4, 5, 3.6, 5, 90, -90) + [(0, 0)]]),
    "E": (5, [[(5.2, 0), (0, 0), (0, 10), (5.2, 10)], [(0, 5), (4.2, 5)]]),
    "F": (5, [[(5.2, 0), (0, 0), (0, 10)], [(0, 5), (4.2, 5)]]),
    "G": (6, [_arc(3.3, 5, 3.3, 5, 320, 10) + [(6.5, 5.6), (3.8, 5.6)]]),
    "H": (6, [[(0, 0), (0, 10)], [(6, 0), (6, 10)], [(0, 5), (6, 5)]]),
    "I": (3, [[(0, 0), (3, 0)], [(1.5, 0), (1.5, 10)], [(0, 10), (3, 10)]]),
    "J": (5, [[(5, 0), (5, 7.4)] + _arc(2.6, 7.4, 2.4, 2.6, 0, 180)]),
    "K": (6, [[(0, 0), (0, 10)], [(5.8, 0), (0, 6.4)], [(2.1, 4.1), (6, 10)]]),
    "L": (5, [[(0, 0), (0, 10), (5.2, 10)]]),
    "M": (7, [[(0, 10), (0, 0), (3.5, 7), (7, 0), (7, 10)]]),
    "N": (6, [[(0, 10), (0, 0), (6, 10), (6, 0)]]),
    "O": (7, [_arc(3.5, 5, 3.5, 5, 0, 360)]),
    "P": (6, [[(0, 10), (0, 0), (3.4, 0)] + _arc(3.4, 2.7, 2.6, 2.7, -90, 90) + [(0, 5.4)]]),
    "Q": (7, [_arc(3.5, 5, 3.5, 5, 0, 360), [(4.2, 7.2), (6.8, 10.4)]]),
    "R": (6, [[(0, 10), (0, 0), (3.4, 0)] + _arc(3.4, 2.7, 2.6, 2.7, -90, 90) + [(0, 5.4)],
              [(3.2, 5.4), (6, 10)]]),
    "S": (6, [_arc(3, 2.6, 2.8, 2.6, 330, 90) + _arc(3, 7.6, 3, 2.4, 270, 510)]),
    "T": (6, [[(0, 0), (6, 0)], [(3, 0), (3, 10)]]),
    "U": (6, [[(0, 0), (0, 7)] + _arc(3, 7, 3, 3, 180, 0) + [(6, 0)]]),
    "V": (6, [[(0, 0), (3, 10), (6, 0)]]),
    "W": (8, [[(0, 0), (2, 10), (4, 2.6), (6, 10), (8, 0)]]),
    "X": (6, [[(0, 0), (6, 10)], [(6, 0), (0, 10)]]),
    "Y": (6, [[(0, 0), (3, 5), (6, 0)], [(3, 5), (3, 10)]]),
    "Z": (6, [[(0, 0), (6, 0), (0, 10), (6, 10)]]),
}


def text_width(text, height, tracking=3.0):
    """Width in pixels of `text` set `height` pixels high (cap height)."""
    unit = height / 10.0
    widths = [GLYPHS[c][0] if c != " " else 4 for c in text]
    return (sum(widths) + tracking * (len(text) - 1)) * unit


def text_mask(text, left, top, height, weight, tracking=3.0, slant=0.0):
    """The strokes of `text` with the cap line at `top`; `weight` is the
    stroke width in pixels and `slant` the italic shear (x per unit of y)."""
    unit = height / 10.0
    margin = weight + 2
    mask = Mask(left - margin, top - margin,
                left + text_width(text, height, tracking) + slant * height + margin, top + height + margin)
    x = 0.0
    for c in text:
        if c == " ":
            x += 4 + tracking
            continue
        width, strokes = GLYPHS[c]
        for stroke in strokes:
            mask.stamp_polyline([(left + (x + px + slant * (10 - py)) * unit, top + py * unit) for px, py in stroke],
                                weight)
        x += width + tracking
    return mask


def centred_text(text, cx, cy, height, weight, tracking=3.0):
    width = text_width(text, height, tracking)
    return text_mask(text, cx - width / 2, cy - height / 2, height, weight, tracking)
