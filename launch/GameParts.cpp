#include "launch/GameParts.h"

#include "display/MenuScreen.h"
#include "game/GameScreen.h"
#include "launch/KeptReplays.h"
#include "online/CrossPromotion.h"
#include "online/GameServerConversations.h"
#include "shell/Board.h"

#include <cassert>
#include <optional>
#include <string>
#include <utility>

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

namespace {

// The server can verify only a game with a final score that it can play
// from its very start: a game left has no final score, and a continued one
// began from a saved record that no replay vouches for.
bool isVerifiable(const replay::Replay& game)
{
    return game.ending == replay::Ending::Died && !game.continued;
}

} // namespace

engine::RefPtr<ServerConversations> GameParts::createServerConversations()
{
    auto conversations = GameServerConversations::create();
    // What an earlier run was asked to send again later goes out again now.
    conversations->resendKeptReplays();
    return conversations;
}

void GameParts::reportGame(const GameResult& result)
{
    // A game played back from a replay is not the player's own: its score
    // goes out as the game screen always sent it, its replay does not.
    if (result.finished) {
        std::optional<std::string> verifiable;
        if (result.replay && isVerifiable(*result.replay) && !KeptReplays::playingBack())
            verifiable = replay::encode(*result.replay);
        Board* board = Board::getInstance();
        assert(board);
        board->submitScore(result.score, std::move(verifiable));
    }
    if (result.replay)
        KeptReplays::keep(*result.replay);
}
