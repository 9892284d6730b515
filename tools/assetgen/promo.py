"""The sample promotion the local game server offers: a card that invites
the player to the best scores, in the colours of the phone's display.
"""
from .raster import Canvas, circle, linear, rounded_rect
from .strokes import centred_text

WIDTH = 600
HEIGHT = 420
LCD = (165, 160, 40)
LCD_DARK = (128, 124, 28)
INK = (30, 34, 20)
FRAME = (36, 38, 44)


def _dot(canvas, x, y, size, colour):
    canvas.fill(rounded_rect(x, y, x + size, y + size, size * 0.2), colour)


def _snake(canvas, left, top, pitch):
    """A short snake of display dots crawling towards a food dot."""
    body = [(0, 2), (1, 2), (2, 2), (3, 2), (3, 1), (4, 1), (5, 1), (6, 1), (7, 1), (7, 2), (8, 2), (9, 2)]
    for column, row in body:
        _dot(canvas, left + column * pitch, top + row * pitch, pitch - 3, INK)
    _dot(canvas, left + 12 * pitch, top + 2 * pitch, pitch - 3, INK)


def _cup(canvas, cx, top):
    """A trophy of plain shapes."""
    gold = linear((cx - 40, 0), (cx + 40, 0), [(0.0, (250, 214, 90)), (0.5, (255, 240, 170)), (1.0, (200, 150, 40))])
    canvas.fill(rounded_rect(cx - 38, top, cx + 38, top + 56, 26), gold)
    canvas.fill(circle(cx - 40, top + 20, 16).ring(7), (214, 170, 52))
    canvas.fill(circle(cx + 40, top + 20, 16).ring(7), (214, 170, 52))
    canvas.fill(rounded_rect(cx - 8, top + 52, cx + 8, top + 76, 3), (214, 170, 52))
    canvas.fill(rounded_rect(cx - 30, top + 74, cx + 30, top + 90, 4), (120, 84, 30))
    canvas.fill_mask(centred_text("1", cx, top + 27, 26, 4.2), (120, 84, 30))


def draw_invitation():
    canvas = Canvas(WIDTH, HEIGHT, FRAME)
    screen = rounded_rect(18, 18, WIDTH - 18, HEIGHT - 18, 22)
    canvas.fill(screen, linear((0, 18), (0, HEIGHT - 18), [(0.0, LCD), (1.0, LCD_DARK)]))
    canvas.fill(rounded_rect(18, 18, WIDTH - 18, HEIGHT - 18, 22).ring(4), (20, 22, 26))
    canvas.fill_mask(centred_text("BEST SCORES", WIDTH / 2, 74, 40, 5.6, tracking=5.0), INK)
    _cup(canvas, WIDTH / 2, 118)
    _snake(canvas, (WIDTH - 13 * 22) / 2, 236, 22)
    canvas.fill_mask(centred_text("SEE THE TOP 100", WIDTH / 2, 332, 24, 3.6, tracking=4.0), INK)
    canvas.fill_mask(centred_text("TOUCH HERE", WIDTH / 2, 372, 18, 2.8, tracking=4.0), (70, 72, 30))
    return canvas
