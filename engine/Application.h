// The application object: the three hooks that a backend calls.
#pragma once

namespace engine {

class Application {
public:
    virtual ~Application() = default;
    // After the backend has made its drawing view and set the visible size.
    virtual bool didFinishLaunching() = 0;
    virtual void didEnterBackground() = 0;
    virtual void willEnterForeground() = 0;
};

} // namespace engine
