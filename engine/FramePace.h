// Who sets the pace of a host's frames besides the real time: a recorded
// game watched faster, slower or held, and handed its inputs before each
// frame.
#pragma once

namespace engine {

class FramePace {
public:
    virtual ~FramePace() = default;
    // How many times as fast as real time frames come; 0 holds them.
    virtual double speed() const = 0;
    // Before each frame the runner steps; a pace that answers 0 from here on
    // holds that frame too.
    virtual void beforeFrame() = 0;
};

} // namespace engine
