// The application object: launch, entering the background, returning.
#pragma once

#include "engine/Application.h"

class AppDelegate final : public engine::Application {
public:
    bool didFinishLaunching() override;
    void didEnterBackground() override;
    void willEnterForeground() override;
};
