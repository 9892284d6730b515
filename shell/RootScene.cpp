#include "shell/RootScene.h"

engine::RefPtr<engine::Scene> RootScene::createScene()
{
    auto scene = engine::Scene::create();
    scene->addChild(engine::createInitialized<RootScene>());
    return scene;
}

bool RootScene::init()
{
    if (!Layer::init())
        return false;
    return true;
}
