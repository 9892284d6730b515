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
    // The replay follows the score update that the same conversations sent
    // just before. The sender holds them until a later board's replace them
    // or the process state is reset.
    KeptReplays::setSender([conversations](const replay::Replay& game) {
        if (isVerifiable(game))
            conversations->submitReplay(replay::encode(game));
    });
    // What an earlier run was asked to send again later goes out again now.
    conversations->resendKeptReplays();
    return conversations;
}

void GameParts::keepReplay(const replay::Replay& replay, bool scoreSubmitted)
{
    KeptReplays::keep(replay, scoreSubmitted);
}
