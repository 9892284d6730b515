"""Where things sit on the phone picture, shared by the art and the preview.

The game places the keys by their centres, given from the picture's
bottom-left corner with y upwards; the drawing code works in image rows
(y downwards), so `row` converts. The keys and the pad centre are the game's
own, read from shell/KeypadLayout.h, so that the picture always fits the
keypad the game builds.
"""
import os
import re

BOARD_WIDTH = 720
BOARD_HEIGHT = 1280

# The screen node is 384 x 268 units, scaled by 1.15 and centred here.
DISPLAY_SCALE = 1.15
DISPLAY_CENTRE = (357, 910)
DISPLAY_SIZE = (384, 268)
DOT_PITCH = 4

# The pad answers touches within 124 units either side and 84 above or below.
PAD_HALF_WIDTH = 124
PAD_HALF_HEIGHT = 84

# Digit keys sit about 194 apart across and 110 apart down, so their faces
# stay a little smaller than that; the soft, settings and leaderboard keys
# share the columns beside the pad.
DIGIT_KEY_SIZE = (164, 96)
SIDE_KEY_SIZE = (140, 72)

KEYPAD_HEADER = os.path.join(
    os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))), "shell", "KeypadLayout.h")
# The names the art gives the keys that are not digits, by their key codes.
_KEY_NAMES = {
    "KeyCodes::leftSoftKey": "soft_left",
    "KeyCodes::rightSoftKey": "soft_right",
    "KeyCodes::settingsKey": "settings",
    "KeyCodes::leaderboardKey": "leader",
}


def _read_keypad(path):
    """The phone keypad's keys (name, centre, images) and the pad centre."""
    with open(path, encoding="utf-8") as header:
        text = header.read()
    table = re.search(r"standardKeys\[\] = \{(.*?)\n\};", text, re.S)
    pad = re.search(r"padOffset \{ (-?\d+), (-?\d+) \}", text)
    if not table or not pad:
        raise SystemExit(f"{path}: no standardKeys table or padOffset in the form the art reads")
    keys = []
    entry = re.compile(r'\{ (KeyCodes::\w+|\d+), "([^"]+)", "([^"]+)", \{ (-?\d+), (-?\d+) \}')
    for line in table.group(1).splitlines():
        if not line.strip():
            continue
        found = entry.search(line)
        if not found:
            raise SystemExit(f"{path}: a keypad line the art cannot read: {line.strip()}")
        code, normal, pressed, x, y = found.groups()
        name = code if code.isdigit() else _KEY_NAMES.get(code)
        if name is None:
            raise SystemExit(f"{path}: the art has no name for {code}")
        keys.append((name, (int(x), int(y)), normal, pressed))
    return keys, (int(pad.group(1)), int(pad.group(2)))


# KEYS: name, centre, normal image, pressed image; PAD_CENTRE: the pad's centre.
KEYS, PAD_CENTRE = _read_keypad(KEYPAD_HEADER)

# name, normal image, pressed image, anchor (fraction of the image that sits
# left of and below the pad centre)
PAD_ARMS = [
    ("left", "key_left_n.png", "key_left.png", (1.0, 0.5)),
    ("right", "key_right_n.png", "key_right.png", (0.0, 0.5)),
    ("up", "key_up_n.png", "key_up.png", (0.5, 0.0)),
    ("down", "key_down_n.png", "key_down.png", (0.5, 1.0)),
]


def key_size(name):
    return DIGIT_KEY_SIZE if name.isdigit() else SIDE_KEY_SIZE


def row(y_from_bottom):
    """Image row of a height measured from the picture's bottom edge."""
    return BOARD_HEIGHT - y_from_bottom


def display_box():
    """The display's left, top, right, bottom in image pixels."""
    width = DISPLAY_SIZE[0] * DISPLAY_SCALE
    height = DISPLAY_SIZE[1] * DISPLAY_SCALE
    cx, cy = DISPLAY_CENTRE[0], row(DISPLAY_CENTRE[1])
    return (cx - width / 2, cy - height / 2, cx + width / 2, cy + height / 2)
