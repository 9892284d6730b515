// The game's own parts for the board: its menu and game screens, the
// promotion overlay and the game server's conventions, from the rooms above
// the shell.
#pragma once

#include "shell/BoardParts.h"

class GameParts : public BoardParts {
public:
    engine::RefPtr<IScreen> createMenuScreen() override;
    engine::RefPtr<IScreen> createGameScreen(bool resume) override;
    engine::RefPtr<PromotionOverlay> createPromotion(float width, float height) override;
    std::string uidRequestLink() override;
    std::string scoreUpdateLink(const std::string& uid, int score) override;
    std::string adsSwitchRequestLink() override;
    std::optional<std::string> playerIdIn(const engine::HttpResponse* response) override;
    bool adsSwitchOnIn(const engine::HttpResponse* response) override;
};
