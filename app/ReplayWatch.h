// Watching a recorded game in the window. The game plays at its own pace;
// the watcher holds it (space), steps it a frame at a time while it is held
// (the right arrow or "."), and runs it faster or slower (+ and -, from an
// eighth of its pace to eight times it). Only the replay plays the game:
// the watcher's keys and clicks, the focus and the background do not reach
// it, and at its end it holds, so that its last picture stays. Escape, or
// closing the window, ends the watch at any moment. The window's title says
// which game plays, at what speed, and whether it is held or at its end.
#pragma once

#include "app/ReplayPlayer.h"
#include "engine/Application.h"
#include "engine/FramePace.h"
#include "engine/sdl/HardwareInputListener.h"
#include "replay/Replay.h"
#include "shell/AppDelegate.h"

#include <functional>
#include <string>

class ReplayWatch final : public engine::Application, public engine::HardwareInputListener, public engine::FramePace {
public:
    static constexpr double slowest = 0.125;
    static constexpr double fastest = 8;

    // `fileName` names the replay in the title.
    explicit ReplayWatch(replay::Replay game, std::string fileName = {});

    // Gets the title at launch and each time the speed, the hold or the end
    // changes it.
    void setTitleShown(std::function<void(const std::string& title)> shown);
    // "Snake Tavrin: replay of a Box game, level 8 (best-1.strp) - 2x, held"
    // (or "2x, at its end").
    std::string title() const;

    // The game's own launch, then the replay from its main menu; false, with
    // a log line, when the replay cannot start.
    bool didFinishLaunching() override;
    // Hidden or closed, the watch holds; the game is not left.
    void didEnterBackground() override;
    void willEnterForeground() override { }

    void keyPressed(engine::KeyCode key) override;
    void keyReleased(engine::KeyCode) override { }
    void controllerButtonPressed(engine::ControllerButton) override { }
    void controllerButtonReleased(engine::ControllerButton) override { }

    double speed() const override { return held_ ? 0 : speed_; }
    void beforeFrame() override;

    bool isHeld() const { return held_; }
    const ReplayPlayer& player() const { return player_; }

private:
    void hold(bool held);
    void stepOneFrame();
    void changeSpeed(double factor);
    // Says once where the game stands when the replay is over, and holds.
    void holdAtTheEnd();
    void showTitle() const;
    // Escape: the watch ends.
    void leave();

    AppDelegate application_;
    ReplayPlayer player_;
    std::string fileName_;
    std::function<void(const std::string&)> titleShown_;
    bool held_ = false;
    double speed_ = 1;
    bool reachedTheEnd_ = false;
};
