// The game's only door to the host activity: five calls without results.
// Without a host installed every call returns quietly.
#pragma once

#include "host/HostActivity.h"

#include <memory>
#include <string>

class NativeUtil {
public:
    NativeUtil() = delete;

    static void hideBannerAds();
    static void showUrl(const std::string& url);
    static void showLeaderBoard();
    // Writes the debug line "submit score" before calling the host.
    static void submitScore(int gameType, int score);
    static void toProApp();

    // The host lives from here until the next setHost; null removes it.
    // Chosen once at start-up by the backend (tests install their own).
    static void setHost(std::unique_ptr<HostActivity> host);
    static HostActivity* host();
};
