// The board's three conversations with the game server: the player id, the
// score of a finished game sent under it, and the ads switch. The shell owns
// the interface and the online side holds the conversations; a request keeps
// its conversation alive until its reply has been handled.
#pragma once

#include "engine/HttpClient.h"
#include "engine/Ref.h"

#include <optional>
#include <string>

class ServerConversations : public engine::Ref {
public:
    // The score of a finished game goes to the game server, under a player
    // id that is fetched first when none is stored; the game's replay, when
    // it comes with it, follows the score's update.
    virtual void submitScore(int score, std::optional<std::string> replay) = 0;
    virtual void getUidSuccess(engine::HttpClient* client, const engine::HttpResponse* response) = 0;
    // The reply to a score update is not looked at.
    virtual void submitScoreSuccess(engine::HttpClient* client, const engine::HttpResponse* response) = 0;
    // Asks whether the ads switch is on; a yes is kept in the settings.
    virtual void sendCheckAds() = 0;
    virtual void sendCheckAdsSuccess(engine::HttpClient* client, const engine::HttpResponse* response) = 0;

    // The score handed to the last submitScore; 0 before the first.
    virtual int pendingScore() const = 0;
};
