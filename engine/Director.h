// The director runs the scene: it owns the frame clock, the action manager,
// the event dispatcher, the texture cache and the services the backends
// install (sound-effect player, HTTP client). Everything here runs on the
// main thread, except runOnMainThread, which any thread may call: its queue
// is guarded by a lock. The game has three more, each around what another
// thread shares with the main one: the log's line lock (engine/Log.cpp), the
// curl client's order queue (engine/net/CurlHttpClient.cpp) and the C
// library's one game (embed/SnakeTavrin.cpp). The queue's and the curl
// client's hold only their swaps; the C library's is the one held while
// others are taken (a refusal is logged and the game deleted under it), and
// the log's is the last taken, so they cannot wait for each other in a ring.
#pragma once

#include "engine/Action.h"
#include "engine/EventDispatcher.h"
#include "engine/Geometry.h"
#include "engine/HttpClient.h"
#include "engine/Scene.h"
#include "engine/SoundPlayer.h"
#include "engine/Texture.h"

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace engine {

class Director {
public:
    static Director& instance();

    // The new scene replaces the running one; it is entered at once.
    void runScene(const RefPtr<Scene>& scene);
    Scene* runningScene() const { return scene_.get(); }

    double frameInterval() const { return frameInterval_; }
    void setFrameInterval(double seconds) { frameInterval_ = seconds; }

    // Image pixels per point: a sprite's size in points is its image's size
    // divided by this factor.
    float contentScaleFactor() const { return contentScaleFactor_; }
    void setContentScaleFactor(float factor) { contentScaleFactor_ = factor; }

    // The visible area in points, set by the backend before launch.
    Size visibleSize() const { return visibleSize_; }
    void setVisibleSize(Size size) { visibleSize_ = size; }

    // While the frame loop is stopped, frames do nothing: no actions, no timers.
    void stopFrameLoop() { frameLoopRunning_ = false; }
    void startFrameLoop() { frameLoopRunning_ = true; }
    bool isFrameLoopRunning() const { return frameLoopRunning_; }

    // Asks the application to end after the current frame.
    void end() { ended_ = true; }
    bool hasEnded() const { return ended_; }

    void setStatisticsShown(bool shown) { statisticsShown_ = shown; }
    bool statisticsShown() const { return statisticsShown_; }

    // Safe from any thread; the task runs on the main thread at the start of
    // the next frame.
    void runOnMainThread(std::function<void()> task);
    // Tasks queued and not yet run.
    std::size_t pendingTaskCount() const;
    // Called, on the queuing thread, after each task is queued: a backend
    // that sleeps while nothing is scheduled wakes its loop with it.
    void setTaskWakeUp(std::function<void()> wakeUp);
    // Whether a frame would do anything: an action runs or a task waits.
    bool hasScheduledWork() const { return !actionManager_.isEmpty() || pendingTaskCount() > 0; }

    // One frame of `seconds`: the queued tasks, then every action. Nothing
    // happens while the frame loop is stopped.
    void stepFrame(double seconds);
    // Game time: the sum of the frames stepped while the loop was running.
    double time() const { return time_; }
    std::uint64_t frameCount() const { return frameCount_; }

    ActionManager& actionManager() { return actionManager_; }
    EventDispatcher& eventDispatcher() { return eventDispatcher_; }
    TextureCache& textureCache() { return textureCache_; }

    SoundPlayer& soundPlayer() { return *soundPlayer_; }
    void setSoundPlayer(std::unique_ptr<SoundPlayer> player);
    HttpClient& httpClient() { return *httpClient_; }
    void setHttpClient(std::unique_ptr<HttpClient> client);

    // Back to the state of a new process: no scene, no actions, no listeners,
    // default settings of the clock and the services (tests, the driver).
    void reset();

private:
    Director();
    // The scene goes first, while the action manager and the event
    // dispatcher that its nodes unregister from still exist.
    ~Director();
    void runTasks();
    void releaseScene();

    RefPtr<Scene> scene_;
    double frameInterval_ = 1.0 / 60;
    float contentScaleFactor_ = 1;
    Size visibleSize_ { 720, 1280 };
    bool frameLoopRunning_ = true;
    bool ended_ = false;
    bool statisticsShown_ = false;
    double time_ = 0;
    std::uint64_t frameCount_ = 0;

    ActionManager actionManager_;
    EventDispatcher eventDispatcher_;
    TextureCache textureCache_;
    std::unique_ptr<SoundPlayer> soundPlayer_;
    std::unique_ptr<HttpClient> httpClient_;

    mutable std::mutex tasksLock_;
    std::vector<std::function<void()>> tasks_;
    std::function<void()> taskWakeUp_;
};

} // namespace engine
