#include "engine/sdl/SdlSoundPlayer.h"

#include "engine/FileUtils.h"
#include "engine/Log.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace engine {

namespace {

// CD rate and a short buffer: a key click must sound the moment the key is
// pressed, and 1024 frames at 44.1 kHz is about 23 ms of latency.
constexpr int mixRate = 44100;
constexpr int mixBufferFrames = 1024;
// Enough for a burst of clicks over a longer effect without cutting either.
constexpr int mixChannels = 16;

// While it lives, standard error goes nowhere: the audio libraries under SDL
// (ALSA above all) print lines of their own while they look for a device,
// and the game says in one line of its own whether there is one.
class QuietStandardError {
public:
    QuietStandardError()
    {
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && nowhere >= 0)
            ::dup2(nowhere, STDERR_FILENO);
        if (nowhere >= 0)
            ::close(nowhere);
    }
    ~QuietStandardError()
    {
        std::fflush(stderr);
        if (saved_ >= 0) {
            ::dup2(saved_, STDERR_FILENO);
            ::close(saved_);
        }
    }
    QuietStandardError(const QuietStandardError&) = delete;
    QuietStandardError& operator=(const QuietStandardError&) = delete;

private:
    int saved_ = -1;
};

std::atomic<std::uint32_t> endedEvent { 0 };

// On the audio thread, with the device locked: only an event goes out.
void effectEnded(int)
{
    SDL_Event event {};
    event.type = endedEvent.load();
    if (event.type != 0)
        SDL_PushEvent(&event);
}

} // namespace

std::uint32_t SdlSoundPlayer::effectEndedEvent()
{
    return endedEvent.load();
}

SdlSoundPlayer::SdlSoundPlayer()
{
    bool initialised = false;
    bool opened = false;
    {
        QuietStandardError quiet;
        initialised = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
        if (initialised) {
            Mix_Init(MIX_INIT_OGG);
            opened = Mix_OpenAudio(mixRate, MIX_DEFAULT_FORMAT, 2, mixBufferFrames) == 0;
        }
    }
    if (!initialised) {
        LOG_WARNING("sound: no audio device (%s); the game runs silent", SDL_GetError());
        return;
    }
    if (!opened) {
        LOG_WARNING("sound: no audio device (%s); the game runs silent", Mix_GetError());
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    open_ = true;
    deviceOpen_ = true;
    Mix_QuerySpec(&frequency_, &format_, &channels_);
    if (endedEvent.load() == 0) {
        std::uint32_t type = SDL_RegisterEvents(1);
        if (type != static_cast<std::uint32_t>(-1))
            endedEvent = type;
    }
    if (endedEvent.load() != 0 && SDL_InitSubSystem(SDL_INIT_EVENTS) == 0)
        eventsStarted_ = true;
    if (!settleOpenedDevice())
        LOG_INFO("sound: the audio device stays on while the game runs");
}

bool SdlSoundPlayer::settleOpenedDevice()
{
    Mix_AllocateChannels(mixChannels);
    // The mixer does not say which device it opened; it is the one device
    // that plays now (SDL numbers opened devices from 2). If that is not
    // clear, or there is no event queue for the loop, the device stays on.
    device_ = 0;
    for (SDL_AudioDeviceID id = 2; id < 64; ++id) {
        if (SDL_GetAudioDeviceStatus(id) != SDL_AUDIO_PLAYING)
            continue;
        if (device_ != 0) {
            device_ = 0;
            break;
        }
        device_ = id;
    }
    if (device_ == 0 || !eventsStarted_)
        return false;
    Mix_ChannelFinished(effectEnded);
    SDL_PauseAudioDevice(device_, 1);
    paused_ = true;
    silentSince_ = SDL_GetTicks64();
    wakeWhenSilenceEnds(closeAfter_);
    return true;
}

bool SdlSoundPlayer::openDevice()
{
    bool opened = false;
    {
        QuietStandardError quiet;
        opened = Mix_OpenAudio(mixRate, MIX_DEFAULT_FORMAT, 2, mixBufferFrames) == 0;
    }
    if (!opened) {
        LOG_WARNING("sound: cannot open the audio device again (%s); this effect is not heard", Mix_GetError());
        return false;
    }
    deviceOpen_ = true;
    int frequency = 0;
    std::uint16_t format = 0;
    int channels = 0;
    Mix_QuerySpec(&frequency, &format, &channels);
    if (frequency != frequency_ || format != format_ || channels != channels_) {
        // Another device, in another format: the effects are decoded again
        // for it as they are played.
        for (auto& [file, chunk] : chunks_) {
            if (chunk)
                Mix_FreeChunk(chunk);
        }
        chunks_.clear();
        frequency_ = frequency;
        format_ = format;
        channels_ = channels;
    }
    settleOpenedDevice();
    return true;
}

void SdlSoundPlayer::closeDevice()
{
    Mix_ChannelFinished(nullptr);
    Mix_HaltChannel(-1);
    Mix_CloseAudio();
    deviceOpen_ = false;
    paused_ = false;
    device_ = 0;
}

void SdlSoundPlayer::wakeWhenSilenceEnds(double seconds)
{
    if (!eventsStarted_)
        return;
    auto milliseconds = static_cast<Uint32>(seconds * 1000) + 1;
    // On SDL's timer thread: only an event goes out, and the timer ends.
    SDL_AddTimer(
        milliseconds,
        [](Uint32, void*) -> Uint32 {
            effectEnded(-1);
            return 0;
        },
        nullptr);
}

SdlSoundPlayer::~SdlSoundPlayer()
{
    if (!open_)
        return;
    if (deviceOpen_)
        closeDevice();
    for (auto& [file, chunk] : chunks_) {
        if (chunk)
            Mix_FreeChunk(chunk);
    }
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    if (eventsStarted_)
        SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

Mix_Chunk* SdlSoundPlayer::chunkFor(const std::string& file)
{
    auto found = chunks_.find(file);
    if (found != chunks_.end())
        return found->second;
    Mix_Chunk* chunk = nullptr;
    std::string path = FileUtils::instance().fullPathForFilename(file);
    if (path.empty()) {
        LOG_WARNING("sound: %s is not among the resources", file.c_str());
    } else {
        chunk = Mix_LoadWAV(path.c_str());
        if (!chunk)
            LOG_WARNING("sound: cannot decode %s: %s", path.c_str(), Mix_GetError());
    }
    chunks_.emplace(file, chunk);
    return chunk;
}

int SdlSoundPlayer::effectsPlaying() const
{
    return deviceOpen_ ? Mix_Playing(-1) : 0;
}

void SdlSoundPlayer::preload(const std::string& file)
{
    if (open_)
        chunkFor(file);
}

void SdlSoundPlayer::play(const std::string& file)
{
    if (!open_)
        return;
    if (!deviceOpen_ && !openDevice())
        return;
    Mix_Chunk* chunk = chunkFor(file);
    if (!chunk)
        return;
    if (paused_) {
        SDL_PauseAudioDevice(device_, 0);
        paused_ = false;
    }
    Mix_PlayChannel(-1, chunk, 0);
}

void SdlSoundPlayer::pauseIfSilent()
{
    if (!deviceOpen_ || !eventsStarted_ || device_ == 0 || Mix_Playing(-1) > 0)
        return;
    std::uint64_t now = SDL_GetTicks64();
    if (!paused_) {
        SDL_PauseAudioDevice(device_, 1);
        paused_ = true;
        silentSince_ = now;
        wakeWhenSilenceEnds(closeAfter_);
        return;
    }
    double silent = static_cast<double>(now - silentSince_) / 1000;
    if (silent >= closeAfter_)
        closeDevice();
}

} // namespace engine
