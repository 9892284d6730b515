// SDL's video, event and game-controller subsystems, up for the lifetime of
// this object (sound opens its own). At most one exists at a time.
#pragma once

#include "engine/Result.h"
#include "engine/sdl/QuitSignals.h"

#include <cstddef>
#include <memory>
#include <string>

namespace engine {

class SdlSystem {
public:
    // Fails when there is no display to open.
    static Result<std::unique_ptr<SdlSystem>> start(const char* applicationName);
    ~SdlSystem();
    // A message box of its own, before or without a window; false when it
    // could not be shown. SDL's boxes show each line as wide as it comes, so
    // the message is wrapped at `messageColumns`. While it shows, a quit
    // signal ends the process: nothing has begun that it could save.
    enum class MessageKind { Warning, Error };
    static bool showMessage(MessageKind kind, const std::string& title, const std::string& message);

    // About 400 pixels in the font of SDL's own X11 boxes, which fits the
    // narrowest screens the game is played on with room for the title.
    static constexpr std::size_t messageColumns = 60;

    SdlSystem(const SdlSystem&) = delete;
    SdlSystem& operator=(const SdlSystem&) = delete;

private:
    SdlSystem() = default;

    // SIGHUP, SIGINT and SIGTERM close the game as its window's close button does.
    std::unique_ptr<QuitSignals> quitSignals_;
};

} // namespace engine
