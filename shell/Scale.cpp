#include "shell/Scale.h"

#include "engine/Director.h"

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
    if (isSound)
        engine::Director::instance().soundPlayer().play(file);
}
