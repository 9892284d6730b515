// A screen that keeps the key codes it is given, for routing tests.
#pragma once

#include "shell/IScreen.h"

#include <functional>
#include <vector>

class RecordingScreen : public IScreen {
public:
    static engine::RefPtr<RecordingScreen> create() { return engine::createInitialized<RecordingScreen>(); }
    void onKeyDown(int code) override
    {
        codes.push_back(code);
        if (onKey)
            onKey(code);
    }

    std::vector<int> codes;
    // Runs inside onKeyDown, after the code is kept.
    std::function<void(int)> onKey;
};
