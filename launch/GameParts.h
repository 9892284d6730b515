// The game's own parts for the board: its menu and game screens, the
// promotion overlay and the conversations with the game server, from the
// rooms above the shell.
#pragma once

#include "shell/BoardParts.h"

class GameParts : public BoardParts {
public:
    engine::RefPtr<IScreen> createMenuScreen() override;
    engine::RefPtr<IScreen> createGameScreen(bool resume) override;
    engine::RefPtr<PromotionOverlay> createPromotion(float width, float height) override;
    engine::RefPtr<ServerConversations> createServerConversations() override;
    void reportGame(const GameResult& result) override;
};
