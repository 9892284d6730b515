#include "launch/ProcessState.h"

#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Settings.h"
#include "launch/GameParts.h"
#include "online/ServerLinks.h"
#include "shell/Scale.h"

#include <array>
#include <cstdlib>

namespace {

// The food and the bonus come from the process's lrand48, which the game
// never seeds: a game that follows another in the same process must draw the
// numbers a fresh process would, or the same script plays another game.
// seed48 hands back the state it replaces, so the state the process started
// with is read (and put back) before main runs and anything draws a number.
using GeneratorState = std::array<unsigned short, 3>;

GeneratorState readStartingGeneratorState()
{
    GeneratorState probe {};
    const unsigned short* previous = seed48(probe.data());
    GeneratorState start { previous[0], previous[1], previous[2] };
    seed48(start.data());
    return start;
}

const GeneratorState startingGeneratorState = readStartingGeneratorState();

void restartRandomNumbers()
{
    GeneratorState state = startingGeneratorState;
    seed48(state.data());
}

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
    restartRandomNumbers();
    BoardParts::install(std::make_unique<GameParts>());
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
