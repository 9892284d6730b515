// The board's conversations with the game server, as the online side holds
// them: the player id asked for once and kept, the score of every finished
// game sent under it, and the ads switch asked at launch until a yes is kept.
#pragma once

#include "shell/ServerConversations.h"

#include <functional>

class GameServerConversations final : public ServerConversations {
public:
    static engine::RefPtr<GameServerConversations> create() { return engine::adopt(new GameServerConversations); }

    void submitScore(int score) override;
    void getUid(std::function<void()> callback) override;
    void getUidSuccess(engine::HttpClient* client, const engine::HttpResponse* response) override;
    void sendSubmitScore() override;
    void submitScoreSuccess(engine::HttpClient* client, const engine::HttpResponse* response) override;
    void sendCheckAds() override;
    void sendCheckAdsSuccess(engine::HttpClient* client, const engine::HttpResponse* response) override;

    int pendingScore() const override { return pendingScore_; }

private:
    GameServerConversations() = default;

    int pendingScore_ = 0;
    // Replaced by every getUid, never cleared.
    std::function<void()> uidCallback_;
};
