// The application object: launch, entering the background, returning.
#pragma once

#include "engine/Application.h"

class AppDelegate final : public engine::Application {
public:
    bool didFinishLaunching() override;
    void didEnterBackground() override;
    void willEnterForeground() override;
    // A running game pauses where it is, and game time stands still; back in
    // focus, the game waits for a key, as a continued game does.
    void didLoseFocus() override;
    void didGainFocus() override;

private:
    bool pausedByFocus_ = false;
};
