#include "online/GameServerConversations.h"

#include "engine/HttpGet.h"
#include "engine/Settings.h"
#include "online/ServerLinks.h"
#include "online/ServerReply.h"
#include "shell/SettingsKeys.h"

namespace {

// The links of the three requests, with their parameters.
std::string uidRequestLink()
{
    return addValueToLink(getUidLink(), {});
}

std::string scoreUpdateLink(const std::string& uid, int score)
{
    return addValueToLink(getUpdateLink(),
        { { protocol::parameter::playerId, uid }, { protocol::parameter::bestScore, std::to_string(score) } });
}

std::string adsSwitchRequestLink()
{
    return addValueToLink(
        getAdsSwitchLink(), { { protocol::parameter::appId, "0" }, { protocol::parameter::platform, "0" } });
}

} // namespace

void GameServerConversations::submitScore(int score)
{
    pendingScore_ = score;
    std::string uid = engine::Settings::instance().get(SettingsKey::uid);
    if (!uid.empty()) {
        sendSubmitScore();
        return;
    }
    getUid([this] { sendSubmitScore(); });
}

void GameServerConversations::getUid(std::function<void()> callback)
{
    engine::sendGet(uidRequestLink(), "GET UID", this, &GameServerConversations::getUidSuccess);
    uidCallback_ = std::move(callback);
}

void GameServerConversations::getUidSuccess(engine::HttpClient*, const engine::HttpResponse* response)
{
    auto uid = playerIdInReply(response);
    if (!uid)
        return;
    engine::Settings::instance().set(SettingsKey::uid, *uid);
    if (uidCallback_)
        uidCallback_();
}

void GameServerConversations::sendSubmitScore()
{
    std::string uid = engine::Settings::instance().get(SettingsKey::uid);
    engine::sendGet(
        scoreUpdateLink(uid, pendingScore_), "UPDATE SCORE", this, &GameServerConversations::submitScoreSuccess);
}

void GameServerConversations::submitScoreSuccess(engine::HttpClient*, const engine::HttpResponse*) { }

void GameServerConversations::sendCheckAds()
{
    engine::sendGet(adsSwitchRequestLink(), "GET ADS", this, &GameServerConversations::sendCheckAdsSuccess);
}

void GameServerConversations::sendCheckAdsSuccess(engine::HttpClient*, const engine::HttpResponse* response)
{
    if (adsSwitchOnInReply(response))
        engine::Settings::instance().set(SettingsKey::ads, true);
}
