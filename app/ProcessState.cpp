#include "app/ProcessState.h"

#include "app/GameParts.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Settings.h"
#include "online/ServerLinks.h"
#include "shell/Scale.h"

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
