#include "launch/GameParts.h"

#include "display/MenuScreen.h"
#include "game/GameScreen.h"
#include "online/CrossPromotion.h"
#include "online/ServerLinks.h"
#include "online/ServerReply.h"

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

std::string GameParts::uidRequestLink()
{
    return addValueToLink(getUidLink(), {});
}

std::string GameParts::scoreUpdateLink(const std::string& uid, int score)
{
    return addValueToLink(getUpdateLink(), { { "_id", uid }, { "best_score", std::to_string(score) } });
}

std::string GameParts::adsSwitchRequestLink()
{
    return addValueToLink(getAdsSwitchLink(), { { "appid", "0" }, { "platform", "0" } });
}

std::optional<std::string> GameParts::playerIdIn(const engine::HttpResponse* response)
{
    return playerIdInReply(response);
}

bool GameParts::adsSwitchOnIn(const engine::HttpResponse* response)
{
    return adsSwitchOnInReply(response);
}
