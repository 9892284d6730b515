// The game as a host drives it through the library: the process set up for
// it, its clock turned from the host's real time into whole frames (by the
// frame runner every host shares), input in
// the picture's pixels, the picture rendered into the host's buffer and the
// sounds queued for the host. The C interface (snake_tavrin.h) checks every
// call and forwards it here; everything runs on the creating thread.
#pragma once

#include "embed/QueuedSoundPlayer.h"
#include "engine/DirectoryLock.h"
#include "engine/EventDispatcher.h"
#include "engine/FileUtils.h"
#include "engine/FrameRunner.h"
#include "engine/HostHttpClient.h"
#include "engine/Renderer.h"
#include "engine/Result.h"
#include "host/HostActivity.h"
#include "shell/AppDelegate.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct EmbeddedSetup {
    std::string resourceDirectory;
    std::string writableDirectory;
    int widthPixels = 0;
    int heightPixels = 0;
    float density = 1;
    bool iosLayout = false;
    // Empty: the build's game server.
    std::string serverHost;
    // Null: no host.
    std::unique_ptr<HostActivity> host;
    // The host's ways in; empty: the game's own (the folder, its HTTP client).
    engine::FileUtils::ResourceReader resourceReader;
    engine::HostHttpClient::Transport httpTransport;
    engine::HostHttpClient::Cancel httpCancel;
};

class EmbeddedGame {
public:
    // The sizes are checked by the caller; what the outside world can get
    // wrong (resources, the writable directory, its lock) is answered here.
    static engine::Result<std::unique_ptr<EmbeddedGame>> create(EmbeddedSetup setup);
    // Saves a running game, then takes the process back to a fresh state.
    ~EmbeddedGame();
    EmbeddedGame(const EmbeddedGame&) = delete;
    EmbeddedGame& operator=(const EmbeddedGame&) = delete;

    // Runs the frames due after `seconds` of real time; answers whether the
    // game has ended.
    bool step(double seconds);
    bool hasEnded() const;

    enum class TouchPhase { Began, Moved, Ended, Cancelled };
    // Positions in the picture's pixels from its top-left corner.
    struct Touch {
        int id;
        float x;
        float y;
    };
    void touch(TouchPhase phase, const std::vector<Touch>& touches);
    void back();
    // The centre of the control that sends `code`, in the picture's pixels.
    std::optional<engine::Vec2> controlCentre(int code) const;
    void enterBackground();
    void enterForeground();
    void loseFocus();
    void gainFocus();

    int widthPixels() const { return canvas_.width; }
    int heightPixels() const { return canvas_.height; }
    // Renders the changes since the last render and copies the pixels that
    // changed into `rgba` (red, green, blue, alpha; `rowBytes` apart, room
    // checked by the caller). Answers the rectangle copied, empty when
    // nothing changed.
    engine::PixelRect render(std::uint8_t* rgba, std::size_t rowBytes);
    void repaintAll() { repaintAll_ = true; }

    std::deque<std::string>& queuedSounds() { return sounds_->queued(); }

    // The host's transport, or null when the game uses its own client.
    engine::HostHttpClient* hostHttp() const { return hostHttp_; }

private:
    EmbeddedGame(std::unique_ptr<engine::DirectoryLock> lock, float density);

    std::unique_ptr<engine::DirectoryLock> lock_;
    float density_;
    QueuedSoundPlayer* sounds_ = nullptr;
    engine::HostHttpClient* hostHttp_ = nullptr;
    engine::Renderer renderer_;
    engine::Canvas canvas_;
    AppDelegate application_;
    // Steps, background and focus, as every host runs them.
    engine::FrameRunner runner_;
    bool repaintAll_ = true;
};
