"""Key caps, the direction pad's four arms, the iOS buttons, the close icon
and the display's dot.

Every key has a normal and a pressed image of the same size: pressed, the cap
sinks (the face moves down, its shadow shrinks) and darkens.
"""
import math

from . import layout
from .raster import (Canvas, Shape, circle, ellipse, linear, mix, polygon, polyline, radial, rect,
                     rounded_rect, shade)
from .strokes import centred_text

CAP_LIGHT = (222, 224, 228)
CAP_DARK = (178, 181, 188)
CAP_SIDE = (120, 123, 130)
INK = (34, 36, 42)
LETTERS = {"2": "ABC", "3": "DEF", "4": "GHI", "5": "JKL", "6": "MNO", "7": "PQRS", "8": "TUV", "9": "WXYZ"}

# How far a pressed cap sinks, in pixels.
PRESS_DEPTH = 3


def _cap(canvas, face, pressed, light=CAP_LIGHT, dark=CAP_DARK, raised=True, travel=PRESS_DEPTH):
    """Face of a cap that rests at `face` when up and sinks by `travel` when
    pressed, and with `raised` its shadow and side as well."""
    if pressed:
        face = face.moved(0, travel)
        if raised:
            canvas.fill(face.moved(0, 1), (0, 0, 0), opacity=0.45, soft=3)
            canvas.fill(face.moved(0, 1), shade(CAP_SIDE, 0.8))
        top, bottom = shade(light, 0.80), shade(dark, 0.80)
    else:
        if raised:
            canvas.fill(face.moved(0, 5), (0, 0, 0), opacity=0.55, soft=8)
            canvas.fill(face.moved(0, 4), CAP_SIDE)
        top, bottom = light, dark
    y0, y1 = face.bounds[1], face.bounds[3]
    canvas.fill(face, linear((0, y0), (0, y1), [(0.0, top), (1.0, bottom)]))
    if pressed:
        # The rim of the socket now shades the upper edge of the face.
        canvas.fill(face.minus(face.moved(0, 3)), (0, 0, 0), opacity=0.22, soft=2)
    else:
        canvas.fill(face.minus(face.moved(0, 1.6)), (255, 255, 255), opacity=0.55)
        canvas.fill(face.minus(face.moved(0, -1.6)), (0, 0, 0), opacity=0.12)
    return face


def _ink(pressed):
    return shade(INK, 0.9) if pressed else INK


def _new_key(size, radius, pressed):
    width, height = size
    canvas = Canvas(width, height)
    face = rounded_rect(5, 3, width - 5, height - 10, radius)
    face = _cap(canvas, face, pressed)
    x0, y0, x1, y1 = face.bounds
    return canvas, ((x0 + x1) / 2, (y0 + y1) / 2)


def digit_key(digit, pressed):
    canvas, (cx, cy) = _new_key(layout.DIGIT_KEY_SIZE, 30, pressed)
    ink = _ink(pressed)
    letters = LETTERS.get(digit)
    digit_x = cx - 22
    canvas.fill_mask(centred_text(digit, digit_x, cy, 36, 5.2), ink)
    if letters:
        canvas.fill_mask(centred_text(letters, cx + 34, cy + 1, 12, 2.1, tracking=2.0), mix(ink, CAP_DARK, 0.25))
    else:
        _voicemail(canvas, cx + 34, cy + 1, mix(ink, CAP_DARK, 0.25))
    if digit == "5":
        # The raised pip that finds the middle key by touch.
        canvas.fill(circle(digit_x, cy + 29, 2.2), shade(CAP_DARK, 0.85))
    return canvas


def _voicemail(canvas, cx, cy, colour):
    canvas.fill(ellipse(cx - 9, cy, 6, 6).ring(2.2), colour)
    canvas.fill(ellipse(cx + 9, cy, 6, 6).ring(2.2), colour)
    canvas.fill(polyline([(cx - 9, cy + 6), (cx + 9, cy + 6)], 2.2), colour)


def _soft_key(pressed, glyph):
    canvas, centre = _new_key(layout.SIDE_KEY_SIZE, 26, pressed)
    glyph(canvas, centre, _ink(pressed))
    return canvas


def _bar(canvas, centre, ink):
    cx, cy = centre
    canvas.fill(polyline([(cx - 20, cy), (cx + 20, cy)], 6), ink)


def _gear(canvas, centre, ink):
    cx, cy = centre
    teeth = 8
    outer, inner = 18.0, 13.5
    points = []
    for i in range(teeth * 4):
        angle = (i / (teeth * 4)) * 2 * math.pi
        radius = outer if i % 4 in (1, 2) else inner
        points.append((cx + radius * math.cos(angle + math.pi / (teeth * 4)),
                       cy + radius * math.sin(angle + math.pi / (teeth * 4))))
    gear = polygon(points).grown(0.6).minus(circle(cx, cy, 6.0))
    canvas.fill(gear, ink)


def _trophy(canvas, centre, ink):
    cx, cy = centre
    top = cy - 18
    cup = polygon([(cx - 13, top), (cx + 13, top), (cx + 12, top + 8), (cx + 7, top + 17),
                   (cx + 2, top + 20), (cx - 2, top + 20), (cx - 7, top + 17), (cx - 12, top + 8)])
    canvas.fill(cup.grown(0.8), ink)
    canvas.fill(ellipse(cx - 13, top + 8, 6, 6).ring(2.4).within(rect(cx - 22, top, cx - 11, top + 16)), ink)
    canvas.fill(ellipse(cx + 13, top + 8, 6, 6).ring(2.4).within(rect(cx + 11, top, cx + 22, top + 16)), ink)
    canvas.fill(rect(cx - 2.5, top + 20, cx + 2.5, top + 28), ink)
    canvas.fill(rounded_rect(cx - 11, top + 28, cx + 11, top + 35, 1.5), ink)
    canvas.fill_mask(centred_text("1", cx, top + 9, 9, 1.8), CAP_LIGHT)


SIDE_KEYS = {
    "soft_left": _bar,
    "soft_right": _bar,
    "settings": _gear,
    "leader": _trophy,
}


def key_image(name, pressed):
    if name.isdigit():
        return digit_key(name, pressed)
    return _soft_key(pressed, SIDE_KEYS[name])


# The arms part along lines 30 degrees off the horizontal, as the pad's hit
# test does; tan 30 degrees and its cosine give the wedges' distances.
_SIN = 0.5
_COS = math.sqrt(3) / 2
ARM_GROOVE = 1.6


def _wedge(arm, cx, cy):
    """Signed distance to the sector of one arm around the pad centre."""
    if arm == "left":
        return Shape(lambda x, y: abs(y - cy) * _COS + (x - cx) * _SIN, (cx - 200, cy - 200, cx, cy + 200))
    if arm == "right":
        return Shape(lambda x, y: abs(y - cy) * _COS - (x - cx) * _SIN, (cx, cy - 200, cx + 200, cy + 200))
    if arm == "up":
        return Shape(lambda x, y: abs(x - cx) * _SIN + (y - cy) * _COS, (cx - 200, cy - 200, cx + 200, cy))
    return Shape(lambda x, y: abs(x - cx) * _SIN - (y - cy) * _COS, (cx - 200, cy, cx + 200, cy + 200))


def _arm_of(dx, dy):
    """The arm that owns a point, y downwards, as the pad's hit test decides."""
    length = math.hypot(dx, dy)
    if length == 0.0:
        return "left"
    s = -dy / length
    if dx > 0:
        return "right" if abs(s) < 0.5 else ("up" if s > 0 else "down")
    return "left" if abs(s) < 0.5 else ("up" if s > 0 else "down")


def _arrow(arm, cx, cy, distance, size):
    tip, back, spread = size * 0.62, size * 0.38, size * 0.62
    directions = {"left": (-1, 0), "right": (1, 0), "up": (0, -1), "down": (0, 1)}
    ux, uy = directions[arm]
    px, py = -uy, ux
    ax, ay = cx + ux * distance, cy + uy * distance
    return polygon([(ax + ux * tip, ay + uy * tip),
                    (ax - ux * back + px * spread, ay - uy * back + py * spread),
                    (ax - ux * back - px * spread, ay - uy * back - py * spread)])


def _pad_canvas(pressed_arm):
    """The whole rocker, with `pressed_arm` (or none) pushed in.

    The shadow, the rocker's side and the dark grooves lie underneath all four
    arms alike, so cutting the picture into sectors leaves no seams."""
    width, height = 2 * layout.PAD_HALF_WIDTH, 2 * layout.PAD_HALF_HEIGHT
    cx, cy = width / 2, height / 2
    canvas = Canvas(width, height)
    # Centred on the pad, so that the grooves fall on the sector borders; the
    # margin below leaves room for the side and the shadow.
    rocker = rounded_rect(5, 6, width - 5, height - 6, 60)
    hub = circle(cx, cy, 17)
    canvas.fill(rocker.moved(0, 3), (0, 0, 0), opacity=0.55, soft=6)
    canvas.fill(rocker.moved(0, 3), CAP_SIDE)
    canvas.fill(rocker, (58, 60, 66))
    canvas.fill(hub.grown(-1), (20, 21, 24), soft=3)
    for arm in ("left", "right", "up", "down"):
        pressed = arm == pressed_arm
        part = rocker.within(_wedge(arm, cx, cy).grown(-ARM_GROOVE)).minus(hub.grown(ARM_GROOVE))
        layer = Canvas(width, height)
        # A pressed arm stays in its place, since moving it would push its
        # edge over the neighbour's sector; it darkens and its arrow sinks.
        _cap(layer, part, pressed, light=(214, 217, 223), dark=(166, 170, 178), raised=False, travel=0)
        distance = 72 if arm in ("left", "right") else 44
        arrow = _arrow(arm, cx, cy + (2 if pressed else 0), distance, 15)
        layer.fill(arrow.moved(0, 1), (255, 255, 255), opacity=0.45)
        layer.fill(arrow.grown(0.4), _ink(pressed))
        canvas.draw(layer, 0, 0)
    return canvas


def _keep_sector(canvas, arm, cx, cy):
    """Clears every pixel whose centre lies outside the arm's sector around
    (cx, cy), so that the four images tile the pad without overlapping."""
    for y in range(canvas.height):
        for x in range(canvas.width):
            if _arm_of(x + 0.5 - cx, y + 0.5 - cy) != arm:
                i = y * canvas.width + x
                canvas.red[i] = canvas.green[i] = canvas.blue[i] = canvas.alpha[i] = 0.0


def _crop(canvas, left, top, width, height):
    out = Canvas(width, height)
    out.draw(canvas, -left, -top)
    return out


def pad_arm_images():
    """{image name: canvas} for the four arms, normal and pressed."""
    images = {}
    half_w, half_h = layout.PAD_HALF_WIDTH, layout.PAD_HALF_HEIGHT
    boxes = {"left": (0, 0, half_w, 2 * half_h), "right": (half_w, 0, half_w, 2 * half_h),
             "up": (0, 0, 2 * half_w, half_h), "down": (0, half_h, 2 * half_w, half_h)}
    normal = _pad_canvas(None)
    for arm, normal_name, pressed_name, _ in layout.PAD_ARMS:
        for name, whole in ((normal_name, normal), (pressed_name, _pad_canvas(arm))):
            left, top, width, height = boxes[arm]
            image = _crop(whole, left, top, width, height)
            _keep_sector(image, arm, half_w - left, half_h - top)
            images[name] = image
    return images


# The iOS layout tints a pressed button grey, so its buttons are drawn light.
IOS_ARROW_SIZE = 128
IOS_OPTION_SIZE = (140, 70)


def ios_arrow(arm):
    size = IOS_ARROW_SIZE
    canvas = Canvas(size, size)
    c = size / 2
    button = circle(c, c - 2, size / 2 - 8)
    canvas.fill(button.moved(0, 3), (0, 0, 0), opacity=0.45, soft=7)
    canvas.fill(button.grown(1.5), (168, 172, 180))
    canvas.fill(button, radial(c - 14, c - 22, size * 0.62, [(0.0, (255, 255, 255)), (1.0, (212, 215, 222))]))
    canvas.fill(button.grown(-1).ring(1.4), (255, 255, 255), opacity=0.7)
    arrow = _arrow(arm, c, c - 2, 0, 40)
    canvas.fill(arrow.grown(3), (60, 63, 70), opacity=0.25, soft=2)
    canvas.fill(arrow.grown(1.5), (74, 78, 88))
    return canvas


def ios_option():
    width, height = IOS_OPTION_SIZE
    canvas = Canvas(width, height)
    button = rounded_rect(6, 5, width - 6, height - 9, 26)
    canvas.fill(button.moved(0, 3), (0, 0, 0), opacity=0.45, soft=7)
    canvas.fill(button.grown(1.5), (168, 172, 180))
    canvas.fill(button, linear((0, 5), (0, height - 9), [(0.0, (255, 255, 255)), (1.0, (212, 215, 222))]))
    canvas.fill(button.minus(button.moved(0, 1.6)), (255, 255, 255), opacity=0.8)
    canvas.fill(polyline([(width / 2 - 22, height / 2 - 2), (width / 2 + 22, height / 2 - 2)], 7), (74, 78, 88))
    return canvas


# The promotion overlay draws its close button an eighth of the board wide
# (90 units), so the icon is made a little larger and only ever shrinks.
CLOSE_ICON_SIZE = 96


def close_icon():
    size = CLOSE_ICON_SIZE
    c = size / 2
    canvas = Canvas(size, size)
    disc = circle(c, c - 1, size / 2 - 7)
    canvas.fill(disc.moved(0, 2), (0, 0, 0), opacity=0.5, soft=6)
    canvas.fill(disc.grown(3.5), (250, 250, 250))
    canvas.fill(disc, radial(c - 10, c - 16, size * 0.55, [(0.0, (244, 82, 70)), (1.0, (176, 24, 22))]))
    canvas.fill(disc.grown(-1.5).ring(1.2), (255, 180, 170), opacity=0.5)
    arm = size * 0.17
    cross = [polyline([(c - arm, c - 1 - arm), (c + arm, c - 1 + arm)], 7.5),
             polyline([(c + arm, c - 1 - arm), (c - arm, c - 1 + arm)], 7.5)]
    for stroke in cross:
        canvas.fill(stroke.moved(0, 1.5), (110, 10, 10), opacity=0.5)
    canvas.fill(cross[0].union(cross[1]), (255, 255, 255))
    return canvas


DOT_INK = (30, 38, 20)


def dot():
    """One dot of the display: a dark square of 3.4 pixels with soft edges
    in a cell of 4, so that neighbours keep a thin gap between them."""
    canvas = Canvas(layout.DOT_PITCH, layout.DOT_PITCH)
    canvas.fill(rounded_rect(0.3, 0.3, 3.7, 3.7, 0.6), DOT_INK)
    return canvas
