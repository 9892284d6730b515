#include "engine/sdl/SdlSystem.h"

#include "engine/TextWrap.h"

#include <SDL.h>
#include <string>
#include <string_view>

namespace engine {

Result<std::unique_ptr<SdlSystem>> SdlSystem::start(const char* applicationName)
{
    SDL_SetHint(SDL_HINT_APP_NAME, applicationName);
    // A game that mostly stands still must not keep the screen awake.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // The picture is composed on the CPU at the drawable's size and only
    // copied to the screen, which SDL's software renderer does with plain
    // copies into the window's shared-memory pixels; a GPU renderer adds a
    // texture upload and a draw, and on a machine without a GPU (Mesa's
    // software OpenGL) it costs several times the composing itself. The
    // environment (SDL_RENDER_DRIVER, SDL_FRAMEBUFFER_ACCELERATION) still
    // overrides both.
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // The first click on a window that is not in front still presses a key.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // SDL's own handlers take SIGINT and SIGTERM but leave SIGHUP, which
    // closing the terminal sends, to end the game unsaved: all three are
    // handled alike, below.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0) {
        std::string message = std::string("cannot open the display: ") + SDL_GetError();
        SDL_Quit();
        return makeError(message);
    }
    // Without a display SDL falls back to drivers that draw nowhere; a game
    // nobody can see would run until killed. Those drivers serve only when
    // asked for by name (SDL_VIDEODRIVER, as tests do).
    std::string_view driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    if ((driver == "offscreen" || driver == "dummy" || driver == "evdev") && !SDL_getenv("SDL_VIDEODRIVER")) {
        SDL_Quit();
        return makeError("there is no display to open the window on (set DISPLAY or WAYLAND_DISPLAY), "
                         "or run the game with --headless");
    }
    std::unique_ptr<SdlSystem> system(new SdlSystem);
    system->quitSignals_ = QuitSignals::watch();
    return Result<std::unique_ptr<SdlSystem>>(std::move(system));
}

SdlSystem::~SdlSystem()
{
    // The relay pushes into SDL's queue: it stops before the queue goes.
    quitSignals_.reset();
    SDL_Quit();
}

bool SdlSystem::showMessage(MessageKind kind, const std::string& title, const std::string& message)
{
    Uint32 flags = kind == MessageKind::Error ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_WARNING;
    std::string wrapped = wrapText(message, messageColumns);
    // Shown before the game begins: Ctrl-C or a SIGTERM may end it there.
    QuitSignals::EndAtOnce endAtOnce;
    return SDL_ShowSimpleMessageBox(flags, title.c_str(), wrapped.c_str(), nullptr) == 0;
}

} // namespace engine
