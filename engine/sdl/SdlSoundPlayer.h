// The desktop's sound-effect player on SDL2_mixer: each effect is decoded
// into memory once and played on a free mixer channel. The audio device is
// paused while no effect sounds, so that a still game does not keep the
// audio thread mixing silence: a play starts it, and when an effect ends an
// event (effectEndedEvent) tells the window's loop to pause it again if that
// was the last one. SDL's audio thread still wakes for a paused device, so
// after closeAfterSeconds without an effect the device is closed, and the
// next play opens it again.
#pragma once

#include "engine/SoundPlayer.h"

#include <cstdint>
#include <string>
#include <unordered_map>

struct Mix_Chunk;

namespace engine {

class SdlSoundPlayer final : public SoundPlayer {
public:
    // Opens the audio device. Without one the player stays silent for the
    // whole run, and says so once in the log.
    SdlSoundPlayer();
    // Stops every effect, frees the decoded effects and closes the device.
    ~SdlSoundPlayer() override;

    SdlSoundPlayer(const SdlSoundPlayer&) = delete;
    SdlSoundPlayer& operator=(const SdlSoundPlayer&) = delete;

    void preload(const std::string& file) override;
    // An effect that was never preloaded is decoded here, on its first play.
    void play(const std::string& file) override;

    bool hasAudioDevice() const { return open_; }
    // How many effects are sounding now.
    int effectsPlaying() const;

    // Pauses the device when no effect sounds any more, and closes it once
    // none has sounded for closeAfterSeconds; on the main thread, at every
    // effectEndedEvent.
    void pauseIfSilent();
    bool isDevicePaused() const { return paused_; }
    bool isDeviceOpen() const { return deviceOpen_; }
    // Clicks in a row (a menu walked through) keep the device open; the
    // first one after a pause this long opens it again, which costs a few
    // milliseconds (bench/sound-reopen measures it).
    static constexpr double closeAfterSeconds = 3;
    // Seam for tests: a shorter silence before the device is closed.
    void setCloseAfter(double seconds) { closeAfter_ = seconds; }
    // SDL's id of the device the mixer plays on, 0 when it is not known.
    std::uint32_t audioDevice() const { return device_; }
    // The SDL event type pushed whenever an effect ends (0 before any
    // player opened a device).
    static std::uint32_t effectEndedEvent();

private:
    // The decoded effect, or null when it cannot be found or decoded; a
    // failure is logged once and remembered, so a missing file costs one
    // look-up per run, not one per play.
    Mix_Chunk* chunkFor(const std::string& file);
    // Opens the mixer's device again, paused; false when it cannot.
    bool openDevice();
    // Channels, the device's id and the end-of-effect call for a device the
    // mixer just opened, which is then paused; false when it must stay on.
    bool settleOpenedDevice();
    void closeDevice();
    // An event on the loop's queue once the silence may be long enough.
    void wakeWhenSilenceEnds(double seconds);

    bool open_ = false; // an audio device was found at start: the game is not silent
    bool deviceOpen_ = false;
    double closeAfter_ = closeAfterSeconds;
    // SDL's tick when the last effect was heard ending, in milliseconds.
    std::uint64_t silentSince_ = 0;
    // The mixer's format when the effects were decoded.
    int frequency_ = 0;
    std::uint16_t format_ = 0;
    int channels_ = 0;
    bool paused_ = false;
    bool eventsStarted_ = false;
    std::uint32_t device_ = 0;
    std::unordered_map<std::string, Mix_Chunk*> chunks_;
};

} // namespace engine
