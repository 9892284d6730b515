"""Where things sit on the phone picture, shared by the art and the preview.

The game places the keys by their centres, given from the picture's
bottom-left corner with y upwards; the drawing code works in image rows
(y downwards), so `row` converts.
"""

BOARD_WIDTH = 720
BOARD_HEIGHT = 1280

# The screen node is 384 x 268 units, scaled by 1.15 and centred here.
DISPLAY_SCALE = 1.15
DISPLAY_CENTRE = (357, 910)
DISPLAY_SIZE = (384, 268)
DOT_PITCH = 4

PAD_CENTRE = (321, 484)
# The pad answers touches within 124 units either side and 84 above or below.
PAD_HALF_WIDTH = 124
PAD_HALF_HEIGHT = 84

# Digit keys sit about 194 apart across and 110 apart down, so their faces
# stay a little smaller than that; the soft, settings and leaderboard keys
# share the columns beside the pad.
DIGIT_KEY_SIZE = (164, 96)
SIDE_KEY_SIZE = (140, 72)

# name, centre, normal image, pressed image
KEYS = [
    ("soft_left", (108, 561), "key_opl_n.png", "key_opl.png"),
    ("soft_right", (532, 561), "key_opr_n.png", "key_opr.png"),
    ("settings", (113, 430), "key_setting_n.png", "key_setting.png"),
    ("leader", (526, 430), "key_leader_n.png", "key_leader.png"),
    ("5", (321, 190), "key_5_n.png", "key_5.png"),
    ("1", (127, 310), "key_1_n.png", "key_1.png"),
    ("2", (321, 299), "key_2_n.png", "key_2.png"),
    ("3", (515, 310), "key_3_n.png", "key_3.png"),
    ("4", (127, 197), "key_4_n.png", "key_4.png"),
    ("6", (513, 197), "key_6_n.png", "key_6.png"),
    ("7", (131, 82), "key_7_n.png", "key_7.png"),
    ("8", (321, 75), "key_8_n.png", "key_8.png"),
    ("9", (510, 82), "key_9_n.png", "key_9.png"),
]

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
