// A game continued from any saved record: the input's lines are "snake",
// "target", "btarget", "score", "count_target" and the level. The game must
// start, tick, draw and save again without fault.
#include "fuzz/FuzzSupport.h"
#include "game/GameScreen.h"
#include "shell/Board.h"

#include <charconv>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static fuzzing::LaunchedGame game;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string fields[6];
    for (auto& field : fields) {
        auto end = input.find('\n');
        field = std::string(input.substr(0, end));
        input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
    }
    int level = 4;
    std::from_chars(fields[5].data(), fields[5].data() + fields[5].size(), level);
    auto& settings = engine::Settings::instance();
    settings.setMany({ { "snake", fields[0] }, { "target", fields[1] }, { "btarget", fields[2] },
        { "score", fields[3] }, { "count_target", fields[4] }, { "level", level }, { "saved", true } });
    Board* board = Board::getInstance();
    board->changeScreen(GameScreen::create(true));
    game.runtime->runFrames(1);
    auto* screen = dynamic_cast<GameScreen*>(board->currentScreen().get());
    if (!screen)
        std::abort();
    for (int key : { 6, 2, -3, 5 }) {
        board->currentScreen()->onKeyDown(key);
        game.runtime->runFrames(7);
    }
    (void)game.runtime->render();
    if (auto* still = dynamic_cast<GameScreen*>(board->currentScreen().get()))
        still->back(false);
    game.runtime->runFrames(2);
    return 0;
}
