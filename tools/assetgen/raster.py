"""Anti-aliased drawing on a floating-point RGBA canvas.

Shapes are signed distance functions (negative inside, in pixels) with a
bounding box; filling one covers each pixel by how far its centre lies from
the edge, which gives one-pixel anti-aliasing, and with a larger `soft`
width a blurred edge for shadows and glows. Colours are (r, g, b) in 0..255;
the canvas keeps premultiplied values in 0..1 and converts on export.
"""
import math

from . import png


def clamp(value, low=0.0, high=1.0):
    return low if value < low else (high if value > high else value)


def mix(a, b, t):
    return (a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t)


def shade(color, factor):
    """Scales a colour towards black (factor < 1) or white (factor > 1)."""
    if factor <= 1.0:
        return tuple(c * factor for c in color)
    return mix(color, (255, 255, 255), factor - 1.0)


class Shape:
    """A signed distance function with the box outside of which it is positive."""

    def __init__(self, distance, bounds):
        self.distance = distance
        self.bounds = bounds

    def moved(self, dx, dy):
        d = self.distance
        x0, y0, x1, y1 = self.bounds
        return Shape(lambda x, y: d(x - dx, y - dy), (x0 + dx, y0 + dy, x1 + dx, y1 + dy))

    def grown(self, amount):
        d = self.distance
        x0, y0, x1, y1 = self.bounds
        return Shape(lambda x, y: d(x, y) - amount, (x0 - amount, y0 - amount, x1 + amount, y1 + amount))

    def ring(self, width):
        """The band of `width` centred on the outline."""
        d = self.distance
        half = width / 2
        x0, y0, x1, y1 = self.bounds
        return Shape(lambda x, y: abs(d(x, y)) - half, (x0 - half, y0 - half, x1 + half, y1 + half))

    def union(self, other):
        a, b = self.distance, other.distance
        return Shape(lambda x, y: min(a(x, y), b(x, y)), _union_box(self.bounds, other.bounds))

    def minus(self, other):
        a, b = self.distance, other.distance
        return Shape(lambda x, y: max(a(x, y), -b(x, y)), self.bounds)

    def within(self, other):
        a, b = self.distance, other.distance
        return Shape(lambda x, y: max(a(x, y), b(x, y)), _intersect_box(self.bounds, other.bounds))


def _union_box(a, b):
    return (min(a[0], b[0]), min(a[1], b[1]), max(a[2], b[2]), max(a[3], b[3]))


def _intersect_box(a, b):
    return (max(a[0], b[0]), max(a[1], b[1]), min(a[2], b[2]), min(a[3], b[3]))


def rounded_rect(x0, y0, x1, y1, radius):
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    hx, hy = (x1 - x0) / 2 - radius, (y1 - y0) / 2 - radius
    r = radius

    def distance(x, y):
        qx = abs(x - cx) - hx
        qy = abs(y - cy) - hy
        if qx > 0.0 and qy > 0.0:
            return math.sqrt(qx * qx + qy * qy) - r
        return (qx if qx > qy else qy) - r

    return Shape(distance, (x0, y0, x1, y1))


def rect(x0, y0, x1, y1):
    return rounded_rect(x0, y0, x1, y1, 0.0)


def circle(cx, cy, radius):
    return Shape(lambda x, y: math.hypot(x - cx, y - cy) - radius, (cx - radius, cy - radius, cx + radius, cy + radius))


def ellipse(cx, cy, rx, ry):
    def distance(x, y):
        px, py = (x - cx) / rx, (y - cy) / ry
        k0 = math.hypot(px, py)
        if k0 == 0.0:
            return -min(rx, ry)
        k1 = math.hypot(px / rx, py / ry)
        return k0 * (k0 - 1.0) / k1

    return Shape(distance, (cx - rx, cy - ry, cx + rx, cy + ry))


def polyline(points, width):
    """Round-capped strokes through `points`, `width` across."""
    half = width / 2
    segments = []
    for (ax, ay), (bx, by) in zip(points, points[1:]):
        dx, dy = bx - ax, by - ay
        segments.append((ax, ay, dx, dy, dx * dx + dy * dy or 1e-9))

    def distance(x, y):
        best = 1e9
        for ax, ay, dx, dy, length2 in segments:
            px, py = x - ax, y - ay
            t = (px * dx + py * dy) / length2
            t = 0.0 if t < 0.0 else (1.0 if t > 1.0 else t)
            ex, ey = px - dx * t, py - dy * t
            e = ex * ex + ey * ey
            if e < best:
                best = e
        return math.sqrt(best) - half

    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    return Shape(distance, (min(xs) - half, min(ys) - half, max(xs) + half, max(ys) + half))


def polygon(points):
    """A closed polygon, convex or not."""
    count = len(points)

    def distance(x, y):
        best = 1e18
        sign = 1.0
        j = count - 1
        for i in range(count):
            vx, vy = points[i]
            wx, wy = points[j]
            ex, ey = wx - vx, wy - vy
            px, py = x - vx, y - vy
            length2 = ex * ex + ey * ey or 1e-9
            t = clamp((px * ex + py * ey) / length2)
            bx, by = px - ex * t, py - ey * t
            e = bx * bx + by * by
            if e < best:
                best = e
            inside_a = y >= vy
            inside_b = y < wy
            cross = ex * py > ey * px
            if (inside_a and inside_b and cross) or (not inside_a and not inside_b and not cross):
                sign = -sign
            j = i
        return sign * math.sqrt(best)

    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    return Shape(distance, (min(xs), min(ys), max(xs), max(ys)))


def arc_points(cx, cy, rx, ry, start, end, steps):
    """Points on an elliptic arc; angles in degrees, 0 to the right, 90 down."""
    out = []
    for i in range(steps + 1):
        a = math.radians(start + (end - start) * i / steps)
        out.append((cx + rx * math.cos(a), cy + ry * math.sin(a)))
    return out


_STEPS = 1024


def _table(stops):
    """The colour stops sampled finely, so a gradient costs one look-up."""
    return [_at(stops, i / (_STEPS - 1)) for i in range(_STEPS)]


def linear(p0, p1, stops):
    """Paint: colour stops [(t, colour)] along the line from p0 to p1."""
    dx, dy = p1[0] - p0[0], p1[1] - p0[1]
    length2 = dx * dx + dy * dy or 1e-9
    ax, ay = p0
    table = _table(stops)
    fx, fy = dx / length2 * (_STEPS - 1), dy / length2 * (_STEPS - 1)
    top = _STEPS - 1

    def paint(x, y):
        i = int((x - ax) * fx + (y - ay) * fy)
        return table[0 if i < 0 else (top if i > top else i)]

    return paint


def radial(cx, cy, radius, stops):
    table = _table(stops)
    scale = (_STEPS - 1) / radius
    top = _STEPS - 1

    def paint(x, y):
        i = int(math.hypot(x - cx, y - cy) * scale)
        return table[top if i > top else i]

    return paint


def _at(stops, t):
    previous_t, previous_colour = stops[0]
    if t <= previous_t:
        return previous_colour
    for stop_t, colour in stops[1:]:
        if t <= stop_t:
            span = stop_t - previous_t
            return mix(previous_colour, colour, (t - previous_t) / span if span else 1.0)
        previous_t, previous_colour = stop_t, colour
    return previous_colour


class Mask:
    """Coverage (0..1) over a box of whole pixels, built by stamping strokes.

    Coverage falls steadily with the distance to the edge, so the union of
    strokes is the highest coverage of any of them; each segment therefore
    only visits the pixels near itself, which makes text cheap."""

    def __init__(self, left, top, right, bottom):
        self.left = int(math.floor(left))
        self.top = int(math.floor(top))
        self.width = int(math.ceil(right)) - self.left
        self.height = int(math.ceil(bottom)) - self.top
        self.values = [0.0] * (self.width * self.height)

    def stamp_segment(self, ax, ay, bx, by, width):
        half = width / 2
        dx, dy = bx - ax, by - ay
        length2 = dx * dx + dy * dy or 1e-9
        x_from = max(0, int(math.floor(min(ax, bx) - half - 1)) - self.left)
        x_to = min(self.width, int(math.ceil(max(ax, bx) + half + 1)) - self.left)
        y_from = max(0, int(math.floor(min(ay, by) - half - 1)) - self.top)
        y_to = min(self.height, int(math.ceil(max(ay, by) + half + 1)) - self.top)
        values = self.values
        for y in range(y_from, y_to):
            py = self.top + y + 0.5 - ay
            row = y * self.width
            for x in range(x_from, x_to):
                px = self.left + x + 0.5 - ax
                t = (px * dx + py * dy) / length2
                t = 0.0 if t < 0.0 else (1.0 if t > 1.0 else t)
                ex, ey = px - dx * t, py - dy * t
                cover = 0.5 + half - math.sqrt(ex * ex + ey * ey)
                if cover <= 0.0:
                    continue
                if cover > 1.0:
                    cover = 1.0
                i = row + x
                if cover > values[i]:
                    values[i] = cover

    def stamp_polyline(self, points, width):
        for (ax, ay), (bx, by) in zip(points, points[1:]):
            self.stamp_segment(ax, ay, bx, by, width)


# Side of the square tiles in which `fill` first tests a whole block at once.
_TILE = 8


class Canvas:
    def __init__(self, width, height, colour=None):
        self.width = width
        self.height = height
        count = width * height
        if colour is None:
            self.red, self.green, self.blue, self.alpha = ([0.0] * count for _ in range(4))
        else:
            r, g, b = (c / 255.0 for c in colour)
            self.red, self.green, self.blue = [r] * count, [g] * count, [b] * count
            self.alpha = [1.0] * count

    def fill(self, shape, paint, opacity=1.0, soft=1.0):
        """Draws `shape` over the canvas. `paint` is a colour or a function
        (x, y) -> colour; `soft` is the width of the edge ramp.

        The box is walked in tiles: one distance at a tile's centre tells
        whether the whole tile is outside or inside, so only tiles on the
        edge are measured pixel by pixel. The margin allows for the
        distance functions that are only close to exact (ellipse, unions)."""
        x0, y0, x1, y1 = shape.bounds
        margin = soft / 2 + 1
        left = max(0, int(math.floor(x0 - margin)))
        top = max(0, int(math.floor(y0 - margin)))
        right = min(self.width, int(math.ceil(x1 + margin)))
        bottom = min(self.height, int(math.ceil(y1 + margin)))
        distance = shape.distance
        constant = None if callable(paint) else tuple(c / 255.0 for c in paint)
        edge = soft / 2 + 0.5 + _TILE * 0.7072 + 1.5
        for tile_top in range(top, bottom, _TILE):
            tile_bottom = min(bottom, tile_top + _TILE)
            for tile_left in range(left, right, _TILE):
                tile_right = min(right, tile_left + _TILE)
                centre = distance((tile_left + tile_right) / 2, (tile_top + tile_bottom) / 2)
                if centre > edge:
                    continue
                inside = centre < -edge
                self._fill_tile(tile_left, tile_top, tile_right, tile_bottom, distance, paint, constant,
                                opacity, soft, inside)

    def fill_mask(self, mask, paint, opacity=1.0, dx=0, dy=0):
        """Draws a coverage mask, moved by whole pixels (dx, dy)."""
        constant = None if callable(paint) else tuple(c / 255.0 for c in paint)
        red, green, blue, alpha = self.red, self.green, self.blue, self.alpha
        for y in range(mask.height):
            cy = mask.top + y + dy
            if cy < 0 or cy >= self.height:
                continue
            for x in range(mask.width):
                cover = mask.values[y * mask.width + x]
                cx = mask.left + x + dx
                if cover <= 0.0 or cx < 0 or cx >= self.width:
                    continue
                if constant is None:
                    colour = paint(cx + 0.5, cy + 0.5)
                    r, g, b = colour[0] / 255.0, colour[1] / 255.0, colour[2] / 255.0
                else:
                    r, g, b = constant
                a = cover * opacity
                keep = 1.0 - a
                i = cy * self.width + cx
                red[i] = r * a + red[i] * keep
                green[i] = g * a + green[i] * keep
                blue[i] = b * a + blue[i] * keep
                alpha[i] = a + alpha[i] * keep

    def _fill_tile(self, left, top, right, bottom, distance, paint, constant, opacity, soft, inside):
        red, green, blue, alpha = self.red, self.green, self.blue, self.alpha
        if inside and constant is not None:
            r, g, b = (c * opacity for c in constant)
            keep = 1.0 - opacity
            count = right - left
            for y in range(top, bottom):
                start = y * self.width + left
                end = start + count
                if keep == 0.0:
                    red[start:end] = [r] * count
                    green[start:end] = [g] * count
                    blue[start:end] = [b] * count
                    alpha[start:end] = [1.0] * count
                else:
                    red[start:end] = [r + v * keep for v in red[start:end]]
                    green[start:end] = [g + v * keep for v in green[start:end]]
                    blue[start:end] = [b + v * keep for v in blue[start:end]]
                    alpha[start:end] = [opacity + v * keep for v in alpha[start:end]]
            return
        inverse_soft = 1.0 / soft
        smooth = soft > 1.0
        for y in range(top, bottom):
            py = y + 0.5
            row = y * self.width
            for x in range(left, right):
                px = x + 0.5
                if inside:
                    cover = 1.0
                else:
                    d = distance(px, py)
                    cover = 0.5 - d * inverse_soft
                    if cover <= 0.0:
                        continue
                    if cover > 1.0:
                        cover = 1.0
                    elif smooth:
                        cover = cover * cover * (3.0 - 2.0 * cover)
                if constant is None:
                    colour = paint(px, py)
                    r, g, b = colour[0] / 255.0, colour[1] / 255.0, colour[2] / 255.0
                else:
                    r, g, b = constant
                a = cover * opacity
                keep = 1.0 - a
                i = row + x
                red[i] = r * a + red[i] * keep
                green[i] = g * a + green[i] * keep
                blue[i] = b * a + blue[i] * keep
                alpha[i] = a + alpha[i] * keep

    def draw(self, other, left, top, opacity=1.0):
        """Composites another canvas with its top-left corner at (left, top),
        both whole pixels."""
        for y in range(max(0, -top), min(other.height, self.height - top)):
            source_row = y * other.width
            target_row = (y + top) * self.width
            for x in range(max(0, -left), min(other.width, self.width - left)):
                s = source_row + x
                a = other.alpha[s] * opacity
                if a <= 0.0:
                    continue
                t = target_row + x + left
                keep = 1.0 - a
                self.red[t] = other.red[s] * opacity + self.red[t] * keep
                self.green[t] = other.green[s] * opacity + self.green[t] * keep
                self.blue[t] = other.blue[s] * opacity + self.blue[t] * keep
                self.alpha[t] = a + self.alpha[t] * keep

    def resized(self, width, height):
        """Bilinear resampling of the premultiplied values."""
        out = Canvas(width, height)
        sx, sy = self.width / width, self.height / height
        planes = (self.red, self.green, self.blue, self.alpha)
        targets = (out.red, out.green, out.blue, out.alpha)
        for y in range(height):
            fy = clamp((y + 0.5) * sy - 0.5, 0.0, self.height - 1.0)
            y0 = int(fy)
            y1 = min(y0 + 1, self.height - 1)
            ty = fy - y0
            for x in range(width):
                fx = clamp((x + 0.5) * sx - 0.5, 0.0, self.width - 1.0)
                x0 = int(fx)
                x1 = min(x0 + 1, self.width - 1)
                tx = fx - x0
                a, b = y0 * self.width, y1 * self.width
                for plane, target in zip(planes, targets):
                    top = plane[a + x0] + (plane[a + x1] - plane[a + x0]) * tx
                    low = plane[b + x0] + (plane[b + x1] - plane[b + x0]) * tx
                    target[y * width + x] = top + (low - top) * ty
        return out

    def to_bytes(self):
        """Straight-alpha RGBA bytes, and whether any pixel is not opaque."""
        count = self.width * self.height
        alphas = [int(a * 255.0 + 0.5) for a in self.alpha]
        scales = [255.0 / a if a > 0.0 else 0.0 for a in self.alpha]
        out = bytearray(count * 4)
        for offset, plane in enumerate((self.red, self.green, self.blue)):
            values = [int(v * k + 0.5) for v, k in zip(plane, scales)]
            out[offset::4] = bytes(255 if v > 255 else v for v in values)
        out[3::4] = bytes(alphas)
        return bytes(out), min(alphas) < 255

    def save(self, path, keep_alpha=True):
        data, translucent = self.to_bytes()
        if translucent or keep_alpha:
            png.write_png(path, self.width, self.height, data, 4)
        else:
            rgb = bytearray(self.width * self.height * 3)
            rgb[0::3] = data[0::4]
            rgb[1::3] = data[1::4]
            rgb[2::3] = data[2::4]
            png.write_png(path, self.width, self.height, bytes(rgb), 3)

    @staticmethod
    def load(path):
        width, height, data = png.read_png(path)
        canvas = Canvas(width, height)
        for i in range(width * height):
            a = data[i * 4 + 3] / 255.0
            canvas.alpha[i] = a
            canvas.red[i] = data[i * 4] / 255.0 * a
            canvas.green[i] = data[i * 4 + 1] / 255.0 * a
            canvas.blue[i] = data[i * 4 + 2] / 255.0 * a
        return canvas
