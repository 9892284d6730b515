#include "launch/ProcessState.h"

#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Settings.h"
#include "launch/GameParts.h"
#include "launch/KeptReplays.h"
#include "online/ServerLinks.h"
#include "rules/RandomSource.h"
#include "shell/Scale.h"

#include <cstdint>

namespace {

// The food and the bonus come from the process's lrand48, which the game
// never seeds: a game that follows another in the same process must draw the
// numbers a fresh process would, or the same script plays another game. The
// state the process started with is read before main runs and anything
// draws a number.
const std::uint64_t startingRandomState = processRandomState();

} // namespace

void resetProcessState()
{
    // The scene goes first: the board and its screens may still call the
    // services below while they are taken down.
    engine::Director::instance().reset();
    engine::Settings::closeInstance();
    engine::FileUtils::instance().reset();
    NativeUtil::setHost(nullptr);
    setIosLayout(false);
    setSound(true);
    setServerHost({});
    setProcessRandomState(startingRandomState);
    BoardParts::install(std::make_unique<GameParts>());
    KeptReplays::reset();
}

void setUpProcess(ProcessSetup setup)
{
    resetProcessState();
    auto& files = engine::FileUtils::instance();
    files.setResourceRoot(setup.resourceRoot);
    files.setWritablePath(setup.writablePath);
    setIosLayout(setup.iosLayout);
    setServerHost(std::move(setup.serverHost));
    NativeUtil::setHost(std::move(setup.host));
}
