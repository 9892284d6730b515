#include "engine/sdl/SdlSystem.h"

#include <SDL.h>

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
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0) {
        std::string message = std::string("cannot open the display: ") + SDL_GetError();
        SDL_Quit();
        return makeError(message);
    }
    return Result<std::unique_ptr<SdlSystem>>(std::unique_ptr<SdlSystem>(new SdlSystem));
}

SdlSystem::~SdlSystem()
{
    SDL_Quit();
}

} // namespace engine
