// The desktop's main loop. SDL's events become touches, the back key and the
// application's background, foreground and focus hooks; real time becomes
// fixed frames of the director's frame interval (both through the frame
// runner every host shares); and a frame is drawn only when
// something visible changed. While no action runs and no task waits, the
// loop sleeps until an event comes (a reply queued for the main thread
// wakes it with an event of its own), and that idle time is not game time.
#pragma once

#include "engine/Application.h"
#include "engine/FramePace.h"
#include "engine/FrameRunner.h"
#include "engine/sdl/HardwareInputListener.h"
#include "engine/sdl/SdlWindow.h"

#include <cstdint>
#include <map>

union SDL_Event;
struct SDL_WindowEvent;
struct _SDL_GameController;

namespace engine {

class SdlEventLoop {
public:
    // Touch ids: the mouse is one finger of its own; touch-screen fingers
    // take the smallest free ids above it, while they rest on the screen.
    // Touches that a listener makes up itself must use ids above these.
    static constexpr int mouseTouchId = 0;
    static constexpr int maximumFingerTouchId = 99;

    // The window, the application and the listener (which may be null) must
    // outlive the loop.
    SdlEventLoop(SdlWindow& window, Application& application, HardwareInputListener* listener);
    // Closes the game controllers it opened.
    ~SdlEventLoop();

    SdlEventLoop(const SdlEventLoop&) = delete;
    SdlEventLoop& operator=(const SdlEventLoop&) = delete;

    // Runs until the director ends: when the game quits, or when the window
    // is closed, which first runs the entering-background hook so that a
    // running game is saved.
    void run();
    // Null: frames come with the real time. The pace must outlive the loop.
    void setPace(FramePace* pace) { runner_.setPace(pace); }

private:
    // Answers whether the loop slept with nothing scheduled.
    bool waitForEvents();
    void drawIfChanged();

    void handleEvent(const SDL_Event& event);
    void handleWindowEvent(const SDL_WindowEvent& event);
    void handleMouseButton(const SDL_Event& event);
    void handleFinger(const SDL_Event& event);
    // The smallest finger id not in use, or -1 when every one is.
    int freeFingerTouchId() const;
    void handleKey(const SDL_Event& event);
    void handleControllerButton(const SDL_Event& event);
    void openController(int deviceIndex);
    void closeController(std::int32_t instanceId);

    void close();

    SdlWindow& window_;
    FrameRunner runner_;
    HardwareInputListener* listener_; // not owned
    bool redrawNeeded_ = true;
    bool mouseTouching_ = false;
    bool shownFirstPicture_ = false;
    std::uint32_t wakeUpEvent_ = 0;
    std::map<std::int64_t, int> fingerTouchIds_; // SDL finger id -> touch id
    std::map<std::int32_t, _SDL_GameController*> controllers_; // by joystick instance id
};

} // namespace engine
