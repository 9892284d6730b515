/*
 * Turns design lengths into points by the director's content scale factor, and keeps two
 * process-wide flags, the layout and the sound switch. The display scale and the effect player
 * read them at every call, so a change counts from the next call on.
 */
#include "shell/Scale.h"

#include "engine/Director.h"

#include <cmath>

namespace {
bool iosLayout = false;
bool isSound = true;
} // namespace

float scalef(float length)
{
    return length / engine::Director::instance().contentScaleFactor();
}

bool isIosLayout()
{
    return iosLayout;
}
void setIosLayout(bool ios)
{
    iosLayout = ios;
}

float displayScale()
{
    return iosLayout ? 1.4f : 1.15f;
}

float displayDotPitch()
{
    return scalef(4) * displayScale();
}

bool displayDotsOnWholePixels(float pixelsPerPoint)
{
    constexpr float tolerance = 1e-3f;
    float pitch = displayDotPitch() * pixelsPerPoint;
    return std::abs(pitch - std::round(pitch)) < tolerance;
}

bool isSoundEnable()
{
    return isSound;
}
void setSound(bool on)
{
    isSound = on;
}

void preloadSound(const std::string& file)
{
    engine::Director::instance().soundPlayer().preload(file);
}

void playSound(const std::string& file)
{
    // With sound off the effect is dropped, not held back for later; preloading does not look at
    // the flag.
    if (isSound)
        engine::Director::instance().soundPlayer().play(file);
}
