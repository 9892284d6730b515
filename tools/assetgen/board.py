"""The phone picture: body, earpiece, brand, display window and key sockets."""
import math

from . import layout
from .layout import row
from .raster import Canvas, Shape, clamp, ellipse, linear, polygon, polyline, rect, rounded_rect
from .strokes import centred_text

BACKDROP = (24, 24, 28)
LCD = (165, 160, 40)
LENS = (14, 15, 18)
SOCKET = (16, 17, 20)

# The keypad is centred on x = 321 and the display on x = 357, so the body
# sits between them, a little left of the picture's middle, and the light
# from the upper left casts its shadow into the strip on the right.
BODY_LEFT = 4
BODY_RIGHT = 684
BODY_MIDDLE = (BODY_LEFT + BODY_RIGHT) / 2
BODY_RADIUS = 86

# The face plate around the display ends in a gentle curve above the keys.
PLATE_INSET = 20
PLATE_BOTTOM = 632
PLATE_SAG = 26

# Earpiece, brand and lens line up with the display.
UPPER_MIDDLE = layout.DISPLAY_CENTRE[0]


def _grain_value(x, y):
    n = (x * 374761393 + y * 668265263) & 0xFFFFFFFF
    n = ((n ^ (n >> 13)) * 1274126177) & 0xFFFFFFFF
    return ((n >> 16) & 0xFF) / 255.0 - 0.5


# A tile of fixed noise in -0.5..0.5, repeated, so the plastic is not flat.
_GRAIN = [_grain_value(x, y) for y in range(64) for x in range(64)]


def _grain(x, y):
    return _GRAIN[(int(y) & 63) * 64 + (int(x) & 63)]


def _curved_surface(left, right, stops, lift=0.10, noise=3.0):
    """A paint for a surface that curves away at its sides, lit from above."""
    across = linear((left, 0), (right, 0), stops)

    def paint(x, y):
        r, g, b = across(x, y)
        light = 1.0 + lift * (1.0 - y / layout.BOARD_HEIGHT)
        n = _grain(x, y) * noise
        return (r * light + n, g * light + n, b * light + n)

    return paint


def _plate_bottom(x):
    """Row of the face plate's lower edge at column x: lowest in the middle."""
    half = (BODY_RIGHT - BODY_LEFT) / 2
    t = (x - BODY_MIDDLE) / half
    return PLATE_BOTTOM + PLATE_SAG * (1.0 - t * t)


def _plate_shape():
    """The face plate: a rounded panel cut off by the curve of its lower edge."""
    left, right = BODY_LEFT + PLATE_INSET, BODY_RIGHT - PLATE_INSET
    top = BODY_LEFT + PLATE_INSET
    panel = rounded_rect(left, top, right, PLATE_BOTTOM + PLATE_SAG + 80, BODY_RADIUS - PLATE_INSET).distance
    half = (BODY_RIGHT - BODY_LEFT) / 2

    def distance(x, y):
        slope = -2.0 * PLATE_SAG * (x - BODY_MIDDLE) / (half * half)
        below = (y - _plate_bottom(x)) / math.sqrt(1.0 + slope * slope)
        inside = panel(x, y)
        return inside if inside > below else below

    return Shape(distance, (left, top, right, PLATE_BOTTOM + PLATE_SAG))


def _draw_body(canvas):
    body = rounded_rect(BODY_LEFT, BODY_LEFT, BODY_RIGHT, layout.BOARD_HEIGHT + 120, BODY_RADIUS)
    canvas.fill(body.moved(14, 10), (0, 0, 0), opacity=0.75, soft=30)
    canvas.fill(body, _curved_surface(BODY_LEFT, BODY_RIGHT, [
        (0.0, (20, 21, 25)), (0.05, (40, 42, 48)), (0.45, (52, 54, 61)), (0.95, (38, 40, 46)), (1.0, (17, 18, 21))]))
    # The rim catches the light along the top and the left side.
    rim = linear((0, 0), (layout.BOARD_WIDTH, layout.BOARD_HEIGHT), [(0.0, (200, 204, 214)), (0.6, (60, 62, 70))])
    canvas.fill(body.grown(-1.5).ring(2.0), rim, opacity=0.35)


def _draw_plate(canvas):
    plate = _plate_shape()
    left, right = plate.bounds[0], plate.bounds[2]
    canvas.fill(plate.grown(2), (6, 6, 8), opacity=0.6, soft=5)
    canvas.fill(plate, _curved_surface(left, right, [
        (0.0, (44, 47, 55)), (0.08, (62, 66, 76)), (0.45, (73, 77, 88)), (0.92, (60, 64, 74)), (1.0, (40, 43, 50))]))
    canvas.fill(plate.ring(1.6), (150, 156, 170), opacity=0.35)
    # A chrome strip follows the plate's lower edge.
    strip = []
    for i in range(41):
        x = left + 18 + (right - left - 36) * i / 40
        strip.append((x, _plate_bottom(x) - 1))
    chrome = linear((left, 0), (right, 0), [(0.0, (90, 92, 98)), (0.3, (220, 223, 230)), (0.55, (140, 143, 150)),
                                            (0.8, (225, 228, 235)), (1.0, (90, 92, 98))])
    canvas.fill(polyline(strip, 3.2), chrome, opacity=0.9)


def _draw_earpiece(canvas):
    cx, cy = UPPER_MIDDLE, 74
    slot = rounded_rect(cx - 78, cy - 11, cx + 78, cy + 11, 11)
    canvas.fill(slot.moved(0, 1.5), (120, 124, 134), opacity=0.35)
    canvas.fill(slot, (10, 10, 12))
    canvas.fill(slot.grown(-2.5).moved(0, 2), (26, 27, 31), soft=3)
    for i in range(9):
        canvas.fill(ellipse(cx - 56 + i * 14, cy + 0.5, 3.2, 3.2), (4, 4, 5))


def _draw_brand(canvas):
    text = centred_text("TAVRIN", UPPER_MIDDLE, 142, 22, 3.4, tracking=5.0)
    canvas.fill_mask(text, (8, 8, 10), opacity=0.6, dy=1)
    canvas.fill_mask(text, linear((0, 131), (0, 153), [(0.0, (238, 240, 244)), (1.0, (160, 164, 172))]))


def _draw_display(canvas):
    left, top, right, bottom = layout.display_box()
    lens = rounded_rect(left - 40, top - 34, right + 40, bottom + 50, 26)
    x0, y0, x1, y1 = lens.bounds
    canvas.fill(lens.grown(4), (6, 6, 8), opacity=0.7, soft=8)
    canvas.fill(lens.grown(2.2), linear((0, y0), (0, y1), [(0.0, (205, 208, 216)), (0.5, (120, 123, 130)),
                                                          (1.0, (185, 188, 196))]))
    canvas.fill(lens, linear((x0, y0), (x1, y1), [(0.0, (26, 28, 33)), (0.5, LENS), (1.0, (10, 10, 12))]))
    # A faint reflection across the upper left of the glass.
    sheen = polygon([(x0, y0), (x0 + 190, y0), (x0 + 30, y1), (x0, y1)])
    canvas.fill(sheen.within(lens.grown(-2)), (255, 255, 255), opacity=0.035)

    window = rect(left, top, right, bottom)
    canvas.fill(window.grown(2.5), (4, 5, 4))
    cx, cy = (left + right) / 2, (top + bottom) / 2
    half_w, half_h = (right - left) / 2, (bottom - top) / 2

    def lcd(x, y):
        # The panel sits a little below the glass: a shadow falls on its top
        # and left edges, and it dims slightly towards its corners; the
        # middle keeps the display's own colour.
        shadow = clamp(1.0 - (y - top) / 9.0) * 0.16 + clamp(1.0 - (x - left) / 7.0) * 0.10
        u, v = (x - cx) / half_w, (y - cy) / half_h
        dim = 0.035 * (1.0 - (1.0 - u * u) * (1.0 - v * v))
        factor = 1.0 - shadow - dim
        return (LCD[0] * factor, LCD[1] * factor, LCD[2] * factor)

    canvas.fill(window, lcd)
    label = centred_text("SNAKE", UPPER_MIDDLE, bottom + 25, 11, 1.6, tracking=6.0)
    canvas.fill_mask(label, (130, 134, 142), opacity=0.8)


def _draw_socket(canvas, cx, cy, width, height, radius):
    """A shallow recess in the body that a key stands in."""
    socket = rounded_rect(cx - width / 2, cy - height / 2, cx + width / 2, cy + height / 2, radius)
    canvas.fill(socket.moved(0, 1.5), (130, 134, 144), opacity=0.18, soft=2)
    canvas.fill(socket, SOCKET, opacity=0.7)
    canvas.fill(socket.grown(-2), (6, 6, 8), opacity=0.35, soft=5)


def _draw_sockets(canvas):
    for name, (x, y), _, _ in layout.KEYS:
        width, height = layout.key_size(name)
        _draw_socket(canvas, x, row(y) - 1, width, height - 8, 34 if name.isdigit() else 30)
    px, py = layout.PAD_CENTRE
    _draw_socket(canvas, px, row(py), 2 * layout.PAD_HALF_WIDTH + 14, 2 * layout.PAD_HALF_HEIGHT + 14, 72)


def draw_background():
    canvas = Canvas(layout.BOARD_WIDTH, layout.BOARD_HEIGHT, BACKDROP)
    _draw_body(canvas)
    _draw_plate(canvas)
    _draw_earpiece(canvas)
    _draw_brand(canvas)
    _draw_display(canvas)
    _draw_sockets(canvas)
    return canvas
