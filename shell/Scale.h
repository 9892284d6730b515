// Design units, the layout switch and the sound helpers every screen uses.
#pragma once

#include <string>

// Lengths are given for a screen 1280 units high; this converts one to points.
float scalef(float length);

// The layout in force: the phone keypad (false) or the six iOS buttons (true).
bool isIosLayout();
// Chosen once at start-up by the backend (--layout).
void setIosLayout(bool ios);

// The scale the board gives every screen's display: 1.15 on the phone
// keypad, 1.4 with the iOS buttons.
float displayScale();
// The distance between two of the display's dots as the board shows them, in points.
float displayDotPitch();
// Whether the display's dots come out a whole number of pixels across at this
// many pixels a point (within the slack of single-precision layout arithmetic,
// so that an exact 3 arriving as 2.9999998 counts). Where they do, a picture
// puts every image on whole pixels, so the dots stay sharp and even: the
// desktop window, the embedded library and the headless driver all decide so.
bool displayDotsOnWholePixels(float pixelsPerPoint);

bool isSoundEnable();
// Sets the process-wide sound flag; the stored setting is not touched.
void setSound(bool on);
void preloadSound(const std::string& file);
// Plays the effect once, only while sound is on.
void playSound(const std::string& file);
