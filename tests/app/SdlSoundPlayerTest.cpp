#ifdef SNAKE_HAVE_DESKTOP

#include "engine/sdl/SdlSoundPlayer.h"

#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "support/WaitFor.h"

#include <SDL.h>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using engine::SdlSoundPlayer;

// The game's own effects, on SDL's dummy audio driver unless a test picks
// another; every warning is kept.
class SdlSoundPlayerTest : public testing::Test {
protected:
    void SetUp() override
    {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        auto& files = engine::FileUtils::instance();
        files.reset();
        files.setResourceRoot(SNAKE_TEST_RESOURCES "/");
        files.setSearchPaths({ "snake.bundle" });
        engine::setMinimumLogLevel(engine::LogLevel::Warning);
        engine::setLogSink([this](engine::LogLevel, std::string_view line) { warnings.emplace_back(line); });
    }
    void TearDown() override
    {
        engine::setLogSink({});
        engine::setMinimumLogLevel(engine::LogLevel::Error);
        engine::FileUtils::instance().reset();
        unsetenv("SDL_AUDIODRIVER");
    }
    std::vector<std::string> warnings;
};

TEST_F(SdlSoundPlayerTest, EachPlayStartsTheEffectOnAFreeChannel)
{
    SdlSoundPlayer player;
    ASSERT_TRUE(player.hasAudioDevice());
    player.preload("sound_die.ogg");
    EXPECT_EQ(player.effectsPlaying(), 0) << "preloading plays nothing";
    player.play("sound_die.ogg");
    // The mixer's thread waits while the device is locked, so no effect can
    // end while the plays below are counted, however slow the machine.
    ASSERT_NE(player.audioDevice(), 0u);
    SDL_LockAudioDevice(player.audioDevice());
    player.play("sound_die.ogg");
    EXPECT_EQ(player.effectsPlaying(), 2) << "a second play does not cut the first";
    player.play("tack.ogg");
    EXPECT_EQ(player.effectsPlaying(), 3) << "an effect never preloaded is loaded on its first play";
    SDL_UnlockAudioDevice(player.audioDevice());
    EXPECT_TRUE(warnings.empty());
}

// The device mixes only while an effect sounds: paused from the start, on
// with a play, and paused again once the last effect has ended and the
// loop has been told so.
TEST_F(SdlSoundPlayerTest, TheDeviceIsPausedWhileNoEffectSounds)
{
    SdlSoundPlayer player;
    ASSERT_TRUE(player.hasAudioDevice());
    ASSERT_NE(player.audioDevice(), 0u);
    EXPECT_TRUE(player.isDevicePaused());
    EXPECT_EQ(SDL_GetAudioDeviceStatus(player.audioDevice()), SDL_AUDIO_PAUSED);
    player.play("no-such-effect.ogg");
    EXPECT_TRUE(player.isDevicePaused()) << "an effect that cannot play starts nothing";

    player.play("tack.ogg");
    player.play("sound_die.ogg");
    EXPECT_FALSE(player.isDevicePaused());
    EXPECT_EQ(SDL_GetAudioDeviceStatus(player.audioDevice()), SDL_AUDIO_PLAYING);
    int endings = 0;
    waitFor(
        [&] {
            SDL_Event event;
            while (SDL_PollEvent(&event)) {
                if (event.type == SdlSoundPlayer::effectEndedEvent()) {
                    ++endings;
                    player.pauseIfSilent();
                    EXPECT_EQ(player.isDevicePaused(), player.effectsPlaying() == 0) << "paused only after the last";
                }
            }
            return player.effectsPlaying() == 0;
        },
        std::chrono::seconds(10));
    ASSERT_EQ(player.effectsPlaying(), 0) << "the effects never ended";
    SDL_Event event;
    while (SDL_WaitEventTimeout(&event, 200)) {
        if (event.type == SdlSoundPlayer::effectEndedEvent())
            ++endings;
    }
    EXPECT_EQ(endings, 2);
    player.pauseIfSilent();
    EXPECT_TRUE(player.isDevicePaused());
    EXPECT_EQ(SDL_GetAudioDeviceStatus(player.audioDevice()), SDL_AUDIO_PAUSED);
    ASSERT_EQ(warnings.size(), 1u) << "the missing effect";
}

// After a silence the device is closed (SDL's audio thread wakes for a
// paused one too), on the event the player itself schedules; the next play
// opens it again and is heard, many times over.
TEST_F(SdlSoundPlayerTest, TheDeviceClosesAfterASilenceAndTheNextEffectOpensIt)
{
    SdlSoundPlayer player;
    ASSERT_TRUE(player.hasAudioDevice());
    ASSERT_NE(player.audioDevice(), 0u);
    player.setCloseAfter(0.05);
    // Hands every event of the player to it, as the window's loop does,
    // until `done` holds or the time is up.
    auto runLoopUntil = [&](const std::function<bool()>& done) {
        return waitFor(
            [&] {
                if (done())
                    return true;
                SDL_Event event;
                if (SDL_WaitEventTimeout(&event, 20) && event.type == SdlSoundPlayer::effectEndedEvent())
                    player.pauseIfSilent();
                return done();
            },
            std::chrono::seconds(10), std::chrono::milliseconds(0));
    };
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        player.play("tack.ogg");
        EXPECT_TRUE(player.isDeviceOpen());
        EXPECT_EQ(player.effectsPlaying(), 1) << "the effect sounds at once";
        EXPECT_EQ(SDL_GetAudioDeviceStatus(player.audioDevice()), SDL_AUDIO_PLAYING);
        ASSERT_TRUE(runLoopUntil([&] { return player.effectsPlaying() == 0; })) << "the effect never ended";
        EXPECT_TRUE(runLoopUntil([&] { return !player.isDeviceOpen(); })) << "the device stays open";
        EXPECT_EQ(player.effectsPlaying(), 0);
    }
    EXPECT_TRUE(warnings.empty()) << warnings.front();
}

TEST_F(SdlSoundPlayerTest, MissingEffectIsReportedOnceAndPlaysNothing)
{
    SdlSoundPlayer player;
    ASSERT_TRUE(player.hasAudioDevice());
    player.preload("no-such-effect.ogg");
    player.play("no-such-effect.ogg");
    player.play("no-such-effect.ogg");
    EXPECT_EQ(player.effectsPlaying(), 0);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("no-such-effect.ogg"), std::string::npos);
}

TEST_F(SdlSoundPlayerTest, WithoutAnAudioDeviceTheGameRunsSilentWithOneLogLine)
{
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    SdlSoundPlayer player;
    EXPECT_FALSE(player.hasAudioDevice());
    player.preload("tack.ogg");
    player.play("tack.ogg");
    player.play("sound_die.ogg");
    EXPECT_EQ(player.effectsPlaying(), 0);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("silent"), std::string::npos);
}

} // namespace

#endif
