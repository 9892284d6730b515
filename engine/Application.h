// The application object: the hooks that a backend calls.
#pragma once

namespace engine {

class Application {
public:
    virtual ~Application() = default;
    // After the backend has made its drawing view and set the visible size.
    virtual bool didFinishLaunching() = 0;
    virtual void didEnterBackground() = 0;
    virtual void willEnterForeground() = 0;
    // A desktop window lost, or got back, the keyboard focus while it stays
    // on screen; a phone has no such thing, so these do nothing by default.
    virtual void didLoseFocus() { }
    virtual void didGainFocus() { }
};

} // namespace engine
