// What the board and its screens build, or ask, of the rooms above the
// shell: the screens the game's flow leads to, the promotion overlay, and the
// game server's links and replies. The shell owns the interface and app/
// installs the game's own parts, so that no include runs upward.
#pragma once

#include "engine/HttpClient.h"
#include "engine/Ref.h"
#include "shell/IScreen.h"
#include "shell/PromotionOverlay.h"

#include <memory>
#include <optional>
#include <string>

class BoardParts {
public:
    virtual ~BoardParts() = default;

    // A main menu, set up as its own initialisation does; null when it
    // cannot be built.
    virtual engine::RefPtr<IScreen> createMenuScreen() = 0;
    // A game screen for a new game, or with `resume` for the saved one.
    virtual engine::RefPtr<IScreen> createGameScreen(bool resume) = 0;
    // The promotion overlay over a board of that size.
    virtual engine::RefPtr<PromotionOverlay> createPromotion(float width, float height) = 0;

    // The game server's links, with their parameters.
    virtual std::string uidRequestLink() = 0;
    virtual std::string scoreUpdateLink(const std::string& uid, int score) = 0;
    virtual std::string adsSwitchRequestLink() = 0;
    // The player id a reply to the id request hands out, when it succeeded
    // and the id is one to keep.
    virtual std::optional<std::string> playerIdIn(const engine::HttpResponse* response) = 0;
    // Whether a reply to the ads-switch request turns the switch on.
    virtual bool adsSwitchOnIn(const engine::HttpResponse* response) = 0;

    // The parts in force; the process stops with a message when none are
    // installed, since the board cannot be built without them.
    static BoardParts& instance();
    // Null removes them.
    static void install(std::unique_ptr<BoardParts> parts);
};
