// The headless backend: a clock stepped by hand in frames of the director's
// frame interval, synthetic touches and key releases, the software renderer
// for screenshots and a recording sound player. Nothing reads the wall clock.
#pragma once

#include "engine/EventDispatcher.h"
#include "engine/Geometry.h"
#include "engine/Renderer.h"
#include "engine/Result.h"
#include "engine/headless/RecordingSoundPlayer.h"

#include <string>
#include <vector>

namespace engine {

class HeadlessRuntime {
public:
    // Sets the visible size and installs a recording sound player.
    explicit HeadlessRuntime(Size visibleSize);

    void runFrames(int count);
    // Runs as many frames as it takes for `seconds` to pass.
    void advance(double seconds);
    static int framesFor(double seconds);

    // One touches-began (ended) event with a touch per point, ids 0, 1, ...
    void touchDown(const std::vector<Vec2>& points);
    void touchUp(const std::vector<Vec2>& points);
    void tap(Vec2 point);
    void releaseKey(KeyCode key);

    // Images on whole pixels or where the layout puts them (the default).
    void setWholePixelPlacement(bool wholePixels) { renderer_.setWholePixelPlacement(wholePixels); }
    // The running scene drawn at one pixel per point.
    const Canvas& render();
    Result<void> saveScreenshot(const std::string& path);

    RecordingSoundPlayer& soundPlayer() { return *soundPlayer_; }

private:
    static std::vector<EventDispatcher::TouchPoint> touchPoints(const std::vector<Vec2>& points);

    RecordingSoundPlayer* soundPlayer_;
    Renderer renderer_;
    Canvas canvas_;
};

} // namespace engine
