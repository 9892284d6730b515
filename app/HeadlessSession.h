// One run of the scripted driver: the process set up on the headless
// backend over a data directory, and the script's commands run one line at
// a time against it. Frames, the background and the foreground go through
// the frame runner every host shares, on a clock the script forces.
#pragma once

#include "app/AppOptions.h"
#include "app/ReplayPlayer.h"
#include "app/ScriptLine.h"
#include "engine/FramePace.h"
#include "engine/FrameRunner.h"
#include "engine/Result.h"
#include "engine/headless/HeadlessRuntime.h"
#include "engine/headless/RecordingHttpClient.h"
#include "shell/AppDelegate.h"

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

class HeadlessSession {
public:
    // `dataDirectory` is made and locked by the caller; `temporary` removes
    // it at the end.
    HeadlessSession(const AppOptions& options, const std::string& resourceRoot, std::ostream& out,
        std::string dataDirectory, bool temporary);
    ~HeadlessSession();
    HeadlessSession(const HeadlessSession&) = delete;
    HeadlessSession& operator=(const HeadlessSession&) = delete;

    bool hasEnded() const;
    bool quitRequested() const { return quit_; }

    // Runs one line: a command and its arguments.
    [[nodiscard]] engine::Result<void> run(const std::vector<std::string>& words, const std::string& text);

private:
    using Result = engine::Result<void>;
    struct Command {
        const char* name;
        bool needsLaunch;
        Result (HeadlessSession::*run)(const ScriptLine&);
    };
    // Every command of the script, in the order the driver's page lists them.
    static const Command commands[];

    // The replay's inputs, handed to the game before each frame; the
    // script's clock, not the replay, says how many frames run.
    class ReplayInputs final : public engine::FramePace {
    public:
        explicit ReplayInputs(HeadlessSession& session)
            : session_(session)
        {
        }
        double speed() const override { return 1; }
        void beforeFrame() override { session_.player_->beforeFrame(); }

    private:
        HeadlessSession& session_;
    };

    Result launch(const ScriptLine& line);
    Result frames(const ScriptLine& line);
    Result advance(const ScriptLine& line);
    Result touchDown(const ScriptLine& line);
    Result touchUp(const ScriptLine& line);
    Result tap(const ScriptLine& line);
    Result press(const ScriptLine& line);
    Result back(const ScriptLine& line);
    Result background(const ScriptLine& line);
    Result foreground(const ScriptLine& line);
    Result waitHttp(const ScriptLine& line);
    Result replay(const ScriptLine& line);
    Result saveReplay(const ScriptLine& line);
    Result screenshot(const ScriptLine& line);
    Result dumpState(const ScriptLine& line);
    Result quit(const ScriptLine& line);
    Result set(const ScriptLine& line);

    void waitForHttp(double seconds);

    AppOptions options_;
    std::ostream& out_;
    std::string dataDirectory_;
    bool temporary_;
    bool launched_ = false;
    bool quit_ = false;
    std::unique_ptr<engine::HeadlessRuntime> runtime_;
    engine::RecordingHttpClient* http_ = nullptr;
    AppDelegate application_;
    engine::FrameRunner runner_ { application_ };
    ReplayInputs replayInputs_ { *this };
    // The replay that plays, once one has started; it goes before the scene.
    std::unique_ptr<ReplayPlayer> player_;
};
