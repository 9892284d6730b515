// What the board and its screens build of the rooms above the shell: the
// screens the game's flow leads to, the promotion overlay, and the
// conversations with the game server. The shell owns the interface and app/
// installs the game's own parts, so that no include runs upward.
#pragma once

#include "engine/Ref.h"
#include "shell/GameResult.h"
#include "shell/IScreen.h"
#include "shell/PromotionOverlay.h"
#include "shell/ServerConversations.h"

#include <memory>

class BoardParts {
public:
    virtual ~BoardParts() = default;

    // A main menu, set up as its own initialisation does; null when it
    // cannot be built.
    virtual engine::RefPtr<IScreen> createMenuScreen() = 0;
    // A game screen for a new game, or with `resume` for the saved one.
    virtual engine::RefPtr<IScreen> createGameScreen(bool resume) = 0;
    // A game has left the screen: its result goes, in this order, to the
    // game server (a finished game's score, with the replay the server can
    // verify) and to the replay keeper. The host's leaderboard had the score
    // at the snake's death already.
    virtual void reportGame(const GameResult& result) = 0;
    // The promotion overlay over a board of that size.
    virtual engine::RefPtr<PromotionOverlay> createPromotion(float width, float height) = 0;

    // The board's conversations with the game server.
    virtual engine::RefPtr<ServerConversations> createServerConversations() = 0;

    // The parts in force; the process stops with a message when none are
    // installed, since the board cannot be built without them.
    static BoardParts& instance();
    // Null removes them.
    static void install(std::unique_ptr<BoardParts> parts);
};
