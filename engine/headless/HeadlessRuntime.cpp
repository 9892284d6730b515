/*
 * Drives the director without a window: time moves only when frames are stepped, and input goes
 * straight to its event dispatcher. Durations are turned into whole frames first. Rendering draws
 * the scene as it stands into one reused canvas and steps no frame.
 */
#include "engine/headless/HeadlessRuntime.h"

#include "engine/Director.h"

#include <climits>
#include <cmath>

namespace engine {

HeadlessRuntime::HeadlessRuntime(Size visibleSize)
{
    Director& director = Director::instance();
    director.setVisibleSize(visibleSize);
    auto player = std::make_unique<RecordingSoundPlayer>();
    // The director takes ownership below; this plain pointer is valid only while it keeps the
    // player.
    soundPlayer_ = player.get();
    director.setSoundPlayer(std::move(player));
}

void HeadlessRuntime::runFrames(int count)
{
    Director& director = Director::instance();
    // Stops early once the director has ended, even in the middle of a count.
    for (int i = 0; i < count && !director.hasEnded(); ++i)
        director.stepFrame(director.frameInterval());
}

int HeadlessRuntime::framesFor(double seconds)
{
    // Part of a frame counts as a whole one: at 1/60 s, 0.11 s is 6.6 frames and gives 7.
    double interval = Director::instance().frameInterval();
    if (seconds <= 0 || interval <= 0)
        return 0;
    // The small allowance keeps "advance 1" at exactly 60 frames of 1/60 s.
    double frames = std::ceil(seconds / interval - 1e-9);
    // Written as a negation so that NaN also gives 0.
    if (!(frames > 0))
        return 0;
    // Capped first, since converting a double too large for int is undefined.
    return frames >= INT_MAX ? INT_MAX : static_cast<int>(frames);
}

void HeadlessRuntime::advance(double seconds)
{
    runFrames(framesFor(seconds));
}

std::vector<EventDispatcher::TouchPoint> HeadlessRuntime::touchPoints(const std::vector<Vec2>& points)
{
    std::vector<EventDispatcher::TouchPoint> result;
    // The id is the position in the list, so a release must list its points in the order of the
    // press to match.
    for (std::size_t i = 0; i < points.size(); ++i)
        result.push_back({ static_cast<int>(i), points[i] });
    return result;
}

void HeadlessRuntime::touchDown(const std::vector<Vec2>& points)
{
    Director::instance().eventDispatcher().handleTouchesBegan(touchPoints(points));
}

void HeadlessRuntime::touchUp(const std::vector<Vec2>& points)
{
    Director::instance().eventDispatcher().handleTouchesEnded(touchPoints(points));
}

void HeadlessRuntime::tap(Vec2 point)
{
    // Both events arrive with no frame stepped between them.
    touchDown({ point });
    touchUp({ point });
}

void HeadlessRuntime::releaseKey(KeyCode key)
{
    Director::instance().eventDispatcher().handleKeyReleased(key);
}

const Canvas& HeadlessRuntime::render()
{
    Director& director = Director::instance();
    Size size = director.visibleSize();
    int width = static_cast<int>(std::lround(size.width));
    int height = static_cast<int>(std::lround(size.height));
    // The canvas is reused while the size holds, so the next render overwrites what an earlier
    // returned reference shows.
    if (canvas_.width != width || canvas_.height != height)
        canvas_.resize(width, height);
    if (Scene* scene = director.runningScene())
        renderer_.render(*scene, canvas_, 1.0f);
    else
        std::fill(canvas_.pixels.begin(), canvas_.pixels.end(), 0xFF000000u);
    return canvas_;
}

Result<void> HeadlessRuntime::saveScreenshot(const std::string& path)
{
    return saveImageAsPng(render().toImage(), path);
}

} // namespace engine
