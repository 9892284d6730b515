// The board's conversations with the game server, as the online side holds
// them: the player id asked for once and kept, the score of every finished
// game sent under it, followed by that game's replay for the server to
// verify, and the ads switch asked at launch until a yes is kept.
#pragma once

#include "online/ReplayResend.h"
#include "shell/ServerConversations.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class GameServerConversations final : public ServerConversations {
public:
    static engine::RefPtr<GameServerConversations> create() { return engine::adopt(new GameServerConversations); }

    // A replay goes to the server under the id its game's update went with,
    // once that update has been answered in any way (the server sees the two
    // in order); it is dropped when no update of that game goes out (no id
    // could be had, or a later game took its place first), and when it is
    // more than the server takes. Its reply is logged; when the server asks
    // for it again later, it is kept and sent again (ReplayResend).
    void submitScore(int score, std::optional<std::string> replay) override;
    void getUidSuccess(engine::HttpClient* client, const engine::HttpResponse* response) override;
    void submitScoreSuccess(engine::HttpClient* client, const engine::HttpResponse* response) override;
    void sendCheckAds() override;
    void sendCheckAdsSuccess(engine::HttpClient* client, const engine::HttpResponse* response) override;

    int pendingScore() const override { return pendingScore_; }

    // At launch: the replays an earlier run was asked to send again later.
    void resendKeptReplays() { resend_.resume(); }
    ReplayResend& resend() { return resend_; }

private:
    // A game handed to submitScore, shared with the replies of its updates.
    struct FinishedGame {
        bool updateAnswered = false;
        std::optional<std::string> replay;
    };

    GameServerConversations();
    // Asks for a player id; `callback` runs once an id has been stored, and
    // stays until the next getUid replaces it.
    void getUid(std::function<void()> callback);
    // Sends the score handed to the last submitScore, under the stored id.
    void sendSubmitScore();
    void updateAnswered(const std::shared_ptr<FinishedGame>& game, const std::string& uid);
    void sendReplay(const std::string& uid, std::string replay);
    void sendReplayAgain(const std::string& uid, const std::string& replay, ReplayResend::Done done);

    int pendingScore_ = 0;
    // Null until the first submitScore.
    std::shared_ptr<FinishedGame> latestGame_;
    // Replaced by every getUid, never cleared.
    std::function<void()> uidCallback_;
    ReplayResend resend_;
};
