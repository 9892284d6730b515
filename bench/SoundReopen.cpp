// How soon an effect is heard when its play has to open the audio device
// again, as the first key after a silence does: the time play() takes (the
// device opened), and the time from play() to the first mixed buffer that
// holds the effect, which SDL then hands to the device. The device's own
// buffer comes on top of both, as it does for every effect.
//
// sound-reopen [ROUNDS] [paused]: on the audio driver SDL picks, or
// SDL_AUDIODRIVER. With "paused" the device is never closed, only paused
// between effects, for the yardstick.
#include "engine/FileUtils.h"
#include "engine/sdl/SdlSoundPlayer.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<bool> heard { false };
std::atomic<std::int64_t> heardAt { 0 };

// On the audio thread: the first buffer after the play that is not silence.
void notePostMix(void*, Uint8* stream, int length)
{
    if (heard.load())
        return;
    for (int i = 0; i < length; ++i) {
        if (stream[i] != 0) {
            heardAt = Clock::now().time_since_epoch().count();
            heard = true;
            return;
        }
    }
}

double milliseconds(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

void report(const char* what, std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    std::printf("%s: median %.2f ms, range %.2f - %.2f ms over %zu rounds\n", what, values[values.size() / 2],
        values.front(), values.back(), values.size());
}

} // namespace

int main(int argc, char** argv)
{
    int rounds = argc > 1 ? std::atoi(argv[1]) : 20;
    if (rounds < 1)
        rounds = 1;
    bool onlyPaused = argc > 2 && std::string_view(argv[2]) == "paused";
    auto& files = engine::FileUtils::instance();
    files.setResourceRoot(SNAKE_TEST_RESOURCES "/");
    files.setSearchPaths({ "snake.bundle" });
    if (SDL_Init(SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) {
        std::fprintf(stderr, "sound-reopen: %s\n", SDL_GetError());
        return 1;
    }
    std::vector<double> opening;
    std::vector<double> toSound;
    {
        engine::SdlSoundPlayer player;
        if (!player.hasAudioDevice()) {
            std::fprintf(stderr, "sound-reopen: no audio device\n");
            return 1;
        }
        std::printf("sound-reopen: driver %s\n", SDL_GetCurrentAudioDriver());
        player.setCloseAfter(onlyPaused ? 1e9 : 0.05);
        player.preload("tack.ogg");
        for (int round = 0; round < rounds; ++round) {
            // As the window's loop does: every event of the player to it,
            // until the device has been closed (or paused) after the silence.
            auto waiting = [&] { return onlyPaused ? !player.isDevicePaused() : player.isDeviceOpen(); };
            auto deadline = Clock::now() + std::chrono::seconds(10);
            while (waiting() && Clock::now() < deadline) {
                SDL_Event event;
                if (SDL_WaitEventTimeout(&event, 20) && event.type == engine::SdlSoundPlayer::effectEndedEvent())
                    player.pauseIfSilent();
            }
            if (waiting()) {
                std::fprintf(stderr, "sound-reopen: the device stayed on\n");
                return 1;
            }
            heard = false;
            auto start = Clock::now();
            player.play("tack.ogg");
            auto played = Clock::now();
            Mix_SetPostMix(notePostMix, nullptr);
            while (!heard.load() && Clock::now() < played + std::chrono::seconds(5))
                SDL_Delay(1);
            Mix_SetPostMix(nullptr, nullptr);
            if (!heard.load()) {
                std::fprintf(stderr, "sound-reopen: the effect was never mixed\n");
                return 1;
            }
            opening.push_back(milliseconds(played - start));
            toSound.push_back(milliseconds(Clock::duration(heardAt.load()) - start.time_since_epoch()));
        }
    }
    report(onlyPaused ? "play() with the device paused" : "play() with the device closed", opening);
    report("play() to the first mixed buffer of the effect", toSound);
    SDL_Quit();
    return 0;
}
