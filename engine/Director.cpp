/*
 * Keeps the one running scene and the frame clock, and hands work from other threads to the main
 * one through a locked queue. Each step drains the queue first and then advances the actions, so a
 * task's effects are there when the actions run. Sound and HTTP always have an object behind them:
 * a silent player and a client that answers every request with an error stand in until others are
 * set.
 */
#include "engine/Director.h"

#include "engine/Log.h"

namespace engine {

namespace {

class OfflineHttpClient final : public HttpClient {
public:
    explicit OfflineHttpClient(std::string reason)
        : reason_(std::move(reason))
    {
    }
    // The reply goes through the task queue, so onReply never runs inside send. The Director is
    // looked up here and not in the constructor, because its own constructor builds such a client.
    void send(HttpRequest request) override
    {
        ++*inFlight_;
        // The task holds the count weakly: when the client has been replaced before the task runs,
        // the lock fails and the reply is dropped.
        std::weak_ptr<int> inFlight = inFlight_;
        Director::instance().runOnMainThread([inFlight, reason = reason_, request = std::move(request)] {
            auto count = inFlight.lock();
            if (!count)
                return;
            // Counted down before the callback, which may send again and then sees a right count.
            --*count;
            HttpResponse response;
            response.url = request.url;
            response.tag = request.tag;
            response.errorMessage = reason;
            if (request.onReply)
                request.onReply(response);
        });
    }
    void setConnectTimeout(std::chrono::milliseconds timeout) override { timeout_ = timeout; }
    std::chrono::milliseconds connectTimeout() const override { return timeout_; }
    int requestsInFlight() const override { return *inFlight_; }

private:
    std::string reason_;
    std::chrono::milliseconds timeout_ { 30000 };
    std::shared_ptr<int> inFlight_ = std::make_shared<int>(0);
};

// The client in force until a backend installs a real one.
std::unique_ptr<HttpClient> defaultHttpClient()
{
    return makeOfflineHttpClient("no network in this build");
}

} // namespace

std::unique_ptr<HttpClient> makeOfflineHttpClient(std::string reason)
{
    return std::make_unique<OfflineHttpClient>(std::move(reason));
}

Director& Director::instance()
{
    static Director director;
    return director;
}

Director::Director()
    : soundPlayer_(std::make_unique<SilentSoundPlayer>())
    , httpClient_(defaultHttpClient())
{
}

Director::~Director()
{
    releaseScene();
}

void Director::releaseScene()
{
    RefPtr<Scene> old = std::move(scene_);
    if (old)
        old->onExit();
    actionManager_.clear();
    eventDispatcher_.clear();
}

void Director::runScene(const RefPtr<Scene>& scene)
{
    // The old scene stays alive in a local while it exits, and runningScene() already answers the
    // new one. A null scene just leaves none running.
    RefPtr<Scene> old = std::move(scene_);
    scene_ = scene;
    ++detail::treeVersion;
    if (old)
        old->onExit();
    if (scene_)
        scene_->onEnter();
    markSceneChanged();
}

void Director::runOnMainThread(std::function<void()> task)
{
    std::function<void()> wakeUp;
    {
        std::lock_guard lock(tasksLock_);
        tasks_.push_back(std::move(task));
        // Copied under the lock but called after it, since a wake-up that asks for
        // pendingTaskCount() would otherwise lock the same mutex twice.
        wakeUp = taskWakeUp_;
    }
    if (wakeUp)
        wakeUp();
}

void Director::setTaskWakeUp(std::function<void()> wakeUp)
{
    std::lock_guard lock(tasksLock_);
    taskWakeUp_ = std::move(wakeUp);
}

std::size_t Director::pendingTaskCount() const
{
    std::lock_guard lock(tasksLock_);
    return tasks_.size();
}

void Director::runTasks()
{
    std::vector<std::function<void()>> ready;
    {
        std::lock_guard lock(tasksLock_);
        // Taking the whole batch lets tasks queue more without a deadlock; those wait for the next
        // frame.
        ready.swap(tasks_);
    }
    for (auto& task : ready)
        task();
}

void Director::stepFrame(double seconds)
{
    if (!frameLoopRunning_)
        return;
    time_ += seconds;
    ++frameCount_;
    runTasks();
    actionManager_.update(seconds);
}

void Director::setSoundPlayer(std::unique_ptr<SoundPlayer> player)
{
    soundPlayer_ = player ? std::move(player) : std::make_unique<SilentSoundPlayer>();
}

void Director::setHttpClient(std::unique_ptr<HttpClient> client)
{
    httpClient_ = client ? std::move(client) : defaultHttpClient();
}

void Director::reset()
{
    releaseScene();
    textureCache_.clear();
    {
        std::lock_guard lock(tasksLock_);
        tasks_.clear();
        taskWakeUp_ = nullptr;
    }
    frameInterval_ = 1.0 / 60;
    contentScaleFactor_ = 1;
    visibleSize_ = { 720, 1280 };
    frameLoopRunning_ = true;
    ended_ = false;
    statisticsShown_ = false;
    time_ = 0;
    frameCount_ = 0;
    soundPlayer_ = std::make_unique<SilentSoundPlayer>();
    httpClient_ = defaultHttpClient();
}

} // namespace engine
