// The yardstick of the window benchmarks: a bare SDL window of the game's
// default size that repaints its whole surface 60 times a second and does
// nothing else. desktop-busy.sh measures it in the same run as the game.
// Usage: bare-window [--seconds S]
#include <SDL.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    double seconds = 30;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0)
            seconds = std::atof(argv[i + 1]);
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "bare-window: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow(
        "Bare window", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 470, 835, SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window) {
        std::fprintf(stderr, "bare-window: %s\n", SDL_GetError());
        return 1;
    }
    std::uint64_t start = SDL_GetTicks64();
    std::uint64_t next = start;
    bool shown = false;
    std::uint8_t shade = 0;
    for (;;) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            if (event.type == SDL_QUIT)
                goto done;
        }
        if (SDL_Surface* surface = SDL_GetWindowSurface(window)) {
            SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, shade, 80, 40));
            SDL_UpdateWindowSurface(window);
            ++shade;
            if (!shown) {
                shown = true;
                std::fprintf(stderr, "[info] bare window: first picture shown\n");
            }
        }
        std::uint64_t now = SDL_GetTicks64();
        if (now - start > static_cast<std::uint64_t>(seconds * 1000))
            break;
        next += 1000 / 60;
        if (next > now)
            SDL_Delay(static_cast<std::uint32_t>(next - now));
        else
            next = now;
    }
done:
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
