// The keypad's geometry, written once: which keys the phone has, the code
// each sends, their images, where their centres sit and how far their touch
// rectangles reach. The board builds its keypad from it, and the art
// generator (tools/assetgen/layout.py) reads it to draw the phone picture
// round the keys, so keep each key on a line of its own in this form.
#pragma once

#include "engine/Geometry.h"
#include "rules/KeyCodes.h"

struct KeypadKey {
    int code;
    const char* normalImage;
    const char* pressedImage;
    engine::Vec2 offset;
    // Design units that widen the touch rectangle towards the phone's edges.
    float insetLeft = 0;
    float insetRight = 0;
    float insetTop = 0;
    float insetBottom = 0;
};

// The phone keypad, in the order of creation; centres in design units from
// the phone picture's lower-left corner.
inline constexpr KeypadKey standardKeys[] = {
    { KeyCodes::leftSoftKey, "key_opl_n.png", "key_opl.png", { 108, 561 } },
    { KeyCodes::rightSoftKey, "key_opr_n.png", "key_opr.png", { 532, 561 } },
    { KeyCodes::settingsKey, "key_setting_n.png", "key_setting.png", { 113, 430 } },
    { KeyCodes::leaderboardKey, "key_leader_n.png", "key_leader.png", { 526, 430 } },
    { 5, "key_5_n.png", "key_5.png", { 321, 190 } },
    { 1, "key_1_n.png", "key_1.png", { 127, 310 }, 100 },
    { 2, "key_2_n.png", "key_2.png", { 321, 299 }, 0, 0, 0, 40 },
    { 3, "key_3_n.png", "key_3.png", { 515, 310 }, 0, 100 },
    { 4, "key_4_n.png", "key_4.png", { 127, 197 }, 100 },
    { 6, "key_6_n.png", "key_6.png", { 513, 197 }, 0, 100 },
    { 7, "key_7_n.png", "key_7.png", { 131, 82 }, 100 },
    { 8, "key_8_n.png", "key_8.png", { 321, 75 }, 0, 0, 40, 40 },
    { 9, "key_9_n.png", "key_9.png", { 510, 82 }, 0, 100 },
};

// The direction pad's centre, from the picture's lower-left corner.
inline constexpr engine::Vec2 padOffset { 321, 484 };

// The six keys of the iOS layout, in the order of creation.
struct IosKey {
    int code;
    const char* image;
    // From the board's horizontal centre, and from its bottom.
    float dx;
    float y;
};

inline constexpr IosKey iosKeys[] = {
    { KeyCodes::down, "ios_btn_down.png", 0, 105 },
    { KeyCodes::left, "ios_btn_left.png", -155, 240 },
    { KeyCodes::right, "ios_btn_right.png", 155, 240 },
    { KeyCodes::up, "ios_btn_up.png", 0, 376 },
    { KeyCodes::leftSoftKey, "ios_btn_opt.png", -255, 515 },
    { KeyCodes::rightSoftKey, "ios_btn_opt.png", 255, 515 },
};
