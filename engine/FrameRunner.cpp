/*
 * Scales real time by the pace's speed, gathers it in the step clock and steps the director by one
 * frame interval for each step due. Running frames and naming the wait until the next one depend
 * on the same two conditions, a running frame loop and a speed above 0. Regaining the foreground
 * or the focus clears the gathered time before the application's hook runs.
 */
#include "engine/FrameRunner.h"

#include "engine/Director.h"

namespace engine {

FrameRunner::FrameRunner(Application& application)
    : application_(application)
{
}

double FrameRunner::speed() const
{
    return pace_ ? pace_->speed() : 1;
}

bool FrameRunner::prepareFrame()
{
    if (!pace_)
        return true;
    pace_->beforeFrame();
    return pace_->speed() > 0;
}

void FrameRunner::advance(double elapsedSeconds)
{
    auto& director = Director::instance();
    double speed = this->speed();
    if (!director.isFrameLoopRunning() || speed <= 0) {
        clock_.reset();
        return;
    }
    double interval = director.frameInterval();
    // The speed scales the time, not the step: at speed 2, 1/60 s of real time yields two steps of
    // 1/60 s.
    int steps = clock_.advance(elapsedSeconds * speed, interval);
    for (int i = 0; i < steps && !director.hasEnded() && director.isFrameLoopRunning(); ++i) {
        // The pace may hold the frames from here on, this one included.
        if (!prepareFrame())
            break;
        director.stepFrame(interval);
    }
}

void FrameRunner::runFrames(int count)
{
    // Neither the speed nor the frame loop's state is asked here, so a pace at speed 0 still gets
    // its frames.
    auto& director = Director::instance();
    for (int i = 0; i < count && !director.hasEnded(); ++i) {
        if (pace_) {
            pace_->beforeFrame();
            if (director.hasEnded())
                break;
        }
        director.stepFrame(director.frameInterval());
    }
}

std::optional<double> FrameRunner::secondsUntilNextFrame() const
{
    auto& director = Director::instance();
    double speed = this->speed();
    if (!director.isFrameLoopRunning() || speed <= 0)
        return std::nullopt;
    // The clock holds scaled time: 0.01 s left at speed 2 is 0.005 s of real time.
    return clock_.secondsUntilNextStep(director.frameInterval()) / speed;
}

void FrameRunner::enterBackground()
{
    if (inBackground_)
        return;
    inBackground_ = true;
    application_.didEnterBackground();
}

void FrameRunner::enterForeground()
{
    if (!inBackground_)
        return;
    inBackground_ = false;
    clock_.reset();
    application_.willEnterForeground();
}

void FrameRunner::loseFocus()
{
    if (!inBackground_)
        application_.didLoseFocus();
}

void FrameRunner::gainFocus()
{
    clock_.reset();
    application_.didGainFocus();
}

} // namespace engine
