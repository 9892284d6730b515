#include "launch/GameParts.h"

#include "display/MenuScreen.h"
#include "game/GameScreen.h"
#include "launch/KeptReplays.h"
#include "online/CrossPromotion.h"
#include "online/GameServerConversations.h"

engine::RefPtr<IScreen> GameParts::createMenuScreen()
{
    return MenuScreen::create();
}

engine::RefPtr<IScreen> GameParts::createGameScreen(bool resume)
{
    return GameScreen::create(resume);
}

engine::RefPtr<PromotionOverlay> GameParts::createPromotion(float width, float height)
{
    return CrossPromotion::create(width, height);
}

engine::RefPtr<ServerConversations> GameParts::createServerConversations()
{
    return GameServerConversations::create();
}

void GameParts::keepReplay(const replay::Replay& replay, bool scoreSubmitted)
{
    KeptReplays::keep(replay, scoreSubmitted);
}
