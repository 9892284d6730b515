/*
 * Builds the scene around the board: createScene makes a scene with one layer, whose init adds a
 * board as large as the director's visible area.
 */
#include "shell/RootScene.h"

#include "engine/Director.h"
#include "shell/Board.h"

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
    engine::Size visible = engine::Director::instance().visibleSize();
    addChild(Board::create(visible.width, visible.height));
    return true;
}
