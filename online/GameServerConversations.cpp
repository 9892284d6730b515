#include "online/GameServerConversations.h"

#include "engine/Director.h"
#include "engine/HttpGet.h"
#include "engine/Log.h"
#include "engine/Settings.h"
#include "online/ReplayVerdict.h"
#include "online/ServerLinks.h"
#include "online/ServerReply.h"
#include "shell/SettingsKeys.h"

#include <cstddef>
#include <utility>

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

// "?_id=ID" after the path, the id as the update carries it.
std::string replayLink(const std::string& uid)
{
    return endpointLink(protocol::port::id, protocol::path::replay) + "?" + protocol::parameter::playerId + "="
        + percentEncode(uid);
}

// The server's verdict on a replay, in the log; a busy server is no fault
// of either side.
void logReplayVerdict(const engine::Result<ReplayVerdict>& verdict, const char* sending)
{
    std::string line = describeReplayVerdict(verdict);
    if (verdict && verdict->kind != ReplayVerdict::Kind::Refused && verdict->kind != ReplayVerdict::Kind::UnknownPlayer)
        LOG_INFO("%s%s", line.c_str(), sending);
    else
        LOG_WARNING("%s%s", line.c_str(), sending);
}

std::string adsSwitchRequestLink()
{
    return addValueToLink(
        getAdsSwitchLink(), { { protocol::parameter::appId, "0" }, { protocol::parameter::platform, "0" } });
}

} // namespace

GameServerConversations::GameServerConversations()
    : resend_([this](const std::string& uid, const std::string& replay, ReplayResend::Done done) {
        sendReplayAgain(uid, replay, std::move(done));
    })
{
}

void GameServerConversations::submitScore(int score, std::optional<std::string> replay)
{
    pendingScore_ = score;
    latestGame_ = std::make_shared<FinishedGame>();
    // The server would refuse it unread; hours of play are needed to get there.
    if (replay && replay->size() > static_cast<std::size_t>(protocol::largestReplay))
        LOG_INFO("replay: %zu bytes is more than the game server takes; the game stays unverified", replay->size());
    else
        latestGame_->replay = std::move(replay);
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
    // There is one slot for the callback, and sendSubmitScore reads the score when it runs, so
    // what goes out is the score pending when the id arrives.
    uidCallback_ = std::move(callback);
}

void GameServerConversations::getUidSuccess(engine::HttpClient*, const engine::HttpResponse* response)
{
    auto uid = playerIdInReply(response);
    // Without an id nothing is stored and the score is not sent; the setting stays empty, so the
    // next submitScore asks again.
    if (!uid)
        return;
    engine::Settings::instance().set(SettingsKey::uid, *uid);
    if (uidCallback_)
        uidCallback_();
}

void GameServerConversations::sendSubmitScore()
{
    std::string uid = engine::Settings::instance().get(SettingsKey::uid);
    // The reply is tied to the game whose score this is, which a later game
    // may have replaced by the time it comes.
    engine::RefPtr<GameServerConversations> self(this);
    // The handler holds a reference to this object until the reply comes, and its own copy of the
    // id, so that the replay goes out under the same id as the score even if the setting changes.
    engine::sendGet(scoreUpdateLink(uid, pendingScore_), "UPDATE SCORE",
        [self, game = latestGame_, uid](engine::HttpClient* client, const engine::HttpResponse* response) {
            self->submitScoreSuccess(client, response);
            // The reply's content is not examined here: a refused update releases the replay just
            // as an accepted one does.
            self->updateAnswered(game, uid);
        });
}

void GameServerConversations::submitScoreSuccess(engine::HttpClient*, const engine::HttpResponse*) { }

void GameServerConversations::updateAnswered(const std::shared_ptr<FinishedGame>& game, const std::string& uid)
{
    // A game's second update (two ids were asked for at once) finds its
    // replay gone with the first.
    if (!game || game->updateAnswered)
        return;
    game->updateAnswered = true;
    if (game->replay)
        sendReplay(uid, *std::exchange(game->replay, std::nullopt));
}

void GameServerConversations::sendReplay(const std::string& uid, std::string replay)
{
    if (uid.empty())
        return;
    engine::RefPtr<GameServerConversations> self(this);
    engine::HttpClient& client = engine::Director::instance().httpClient();
    // The reply may ask for the replay again later: the request keeps a copy.
    std::string bytes = replay;
    client.send({ replayLink(uid), "SEND REPLAY",
        [self, uid, bytes = std::move(bytes)](const engine::HttpResponse& response) {
            auto verdict = replayVerdictInReply(&response);
            logReplayVerdict(verdict, "");
            if (verdict && verdict->kind == ReplayVerdict::Kind::TryLater)
                self->resend_.keep(uid, bytes, verdict->retryAfter);
        },
        engine::HttpBody { std::move(replay), "application/octet-stream" } });
}

void GameServerConversations::sendReplayAgain(
    const std::string& uid, const std::string& replay, ReplayResend::Done done)
{
    engine::RefPtr<GameServerConversations> self(this);
    engine::HttpClient& client = engine::Director::instance().httpClient();
    client.send({ replayLink(uid), "SEND REPLAY AGAIN",
        [self, done = std::move(done)](const engine::HttpResponse& response) {
            auto verdict = replayVerdictInReply(&response);
            logReplayVerdict(verdict, " (sent again)");
            done(verdict);
        },
        engine::HttpBody { replay, "application/octet-stream" } });
}

void GameServerConversations::sendCheckAds()
{
    engine::sendGet(adsSwitchRequestLink(), "GET ADS", this, &GameServerConversations::sendCheckAdsSuccess);
}

void GameServerConversations::sendCheckAdsSuccess(engine::HttpClient*, const engine::HttpResponse* response)
{
    // Only a clear "on" is stored. A failed reply or an "off" leaves the setting as it was, so
    // this call never turns it off.
    if (adsSwitchOnInReply(response))
        engine::Settings::instance().set(SettingsKey::ads, true);
}
