/*
 * Runs the ordinary game application with a replay on top, and controls how fast its frames come.
 * Launching starts the game, then the replay, then puts a shield over the scene that keeps touches
 * and the back key from the board. Keys reach the watch through keyPressed(), which changes the
 * hold and the speed that speed() reports. Frames arrive either through beforeFrame() or, while
 * held, through stepOneFrame(); both pass the replay's inputs on and check for the end.
 */
#include "app/ReplayWatch.h"

#include "engine/Director.h"
#include "engine/Event.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "game/GameScreen.h"
#include "shell/Board.h"

#include <algorithm>
#include <climits>
#include <utility>

namespace {

// Above the board: every touch ends here, so that a click on the keypad
// does not play a game of its own; the back key (Escape) ends the watch
// before the board sees it.
void shieldTheBoard(std::function<void()> onBack)
{
    auto& director = engine::Director::instance();
    engine::Scene* scene = director.runningScene();
    // The shield hangs on the running scene, so this must be called after the launch has made one;
    // without a scene nothing is installed.
    if (!scene)
        return;
    auto shield = engine::Node::create();
    auto listener = engine::TouchOneByOneListener::create();
    listener->swallowTouches = true;
    // Returning true claims the touch, and with swallowTouches set a claimed touch goes no
    // further.
    listener->onTouchBegan = [](engine::Touch*, engine::Event&) { return true; };
    scene->addChild(shield, INT_MAX);
    director.eventDispatcher().addListenerWithSceneGraphPriority(listener, shield.get());
    auto keys = engine::KeyboardListener::create();
    keys->onKeyReleased = [onBack = std::move(onBack)](engine::KeyCode key, engine::Event& event) {
        // Other keys are left to travel on; only the back key is stopped here.
        if (key != engine::KeyCode::Back)
            return;
        event.stopPropagation();
        onBack();
    };
    director.eventDispatcher().addListenerWithSceneGraphPriority(keys, shield.get());
}

} // namespace

ReplayWatch::ReplayWatch(replay::Replay game, std::string fileName)
    : player_(std::move(game))
    , fileName_(std::move(fileName))
{
}

void ReplayWatch::setTitleShown(std::function<void(const std::string& title)> shown)
{
    titleShown_ = std::move(shown);
}

std::string ReplayWatch::title() const
{
    return replayTitle(player_.game(), fileName_, speed_, held_, reachedTheEnd_);
}

void ReplayWatch::showTitle() const
{
    if (titleShown_)
        titleShown_(title());
}

void ReplayWatch::leave()
{
    LOG_INFO("replay: left at frame %u", player_.step());
    engine::Director::instance().end();
}

bool ReplayWatch::didFinishLaunching()
{
    // The order matters: the player refuses to start unless the board is already on its main menu,
    // which the application's own launch brings up.
    if (!application_.didFinishLaunching())
        return false;
    auto started = player_.start();
    if (!started) {
        LOG_ERROR("%s", started.error().c_str());
        return false;
    }
    // The callback holds a bare pointer to this watch, so the watch must outlive the shield's
    // listeners.
    shieldTheBoard([this] { leave(); });
    const replay::Replay& game = player_.game();
    LOG_INFO("replay: watching a game of level %d, game type %d, %zu inputs over %u frames", game.level, game.gameType,
        game.inputs.size(), game.finalStep);
    // Setting the callback does not call it, so it has to be set before the launch to receive this
    // first title.
    showTitle();
    return true;
}

void ReplayWatch::didEnterBackground()
{
    // Coming back to the foreground does not release this hold; the space key does.
    hold(true);
}

void ReplayWatch::keyPressed(engine::KeyCode key)
{
    switch (key) {
    case engine::KeyCode::Space:
        hold(!held_);
        break;
    case engine::KeyCode::Right:
    case engine::KeyCode::Period:
        // While the replay runs, an extra frame would come on top of its own pace, so the key
        // counts only during a hold.
        if (held_)
            stepOneFrame();
        break;
    case engine::KeyCode::Plus:
        changeSpeed(2);
        break;
    case engine::KeyCode::Minus:
        changeSpeed(0.5);
        break;
    default:
        break;
    }
}

void ReplayWatch::hold(bool held)
{
    if (held == held_)
        return;
    held_ = held;
    LOG_INFO("replay: %s at frame %u", held ? "held" : "going on", player_.step());
    showTitle();
}

void ReplayWatch::changeSpeed(double factor)
{
    // From 1, the plus key gives 2, 4, 8 and then stays at 8. The speed can be changed during a
    // hold too: speed() reports 0 until the release and then the new value.
    speed_ = std::clamp(speed_ * factor, slowest, fastest);
    LOG_INFO("replay: speed %gx", speed_);
    showTitle();
}

void ReplayWatch::beforeFrame()
{
    player_.beforeFrame();
    holdAtTheEnd();
}

void ReplayWatch::stepOneFrame()
{
    auto& director = engine::Director::instance();
    if (director.hasEnded() || !director.isFrameLoopRunning())
        return;
    // Between two turns of the window's loop, as the loop's own frames are;
    // past the end too, to see what follows it.
    player_.beforeFrame();
    // The inputs went in just before, as the player requires, and the frame advances the game by
    // one normal interval whatever speed is chosen.
    director.stepFrame(director.frameInterval());
    LOG_INFO("replay: frame %u", player_.step());
    holdAtTheEnd();
}

void ReplayWatch::holdAtTheEnd()
{
    // The end is handled once. After that the space key can let the game run on without being held
    // again here.
    if (reachedTheEnd_ || !player_.finished())
        return;
    reachedTheEnd_ = true;
    Board* board = Board::getInstance();
    // The game may have left the display by now, so the kind of screen is checked before the cast,
    // which does no check of its own.
    if (board && board->currentScreen() && board->currentScreen()->isGameScreen()) {
        const auto& screen = static_cast<const GameScreen&>(*board->currentScreen());
        LOG_INFO("replay: the end at frame %u: score %d, %s", player_.step(), screen.rules().score,
            screen.rules().gameOver ? "the snake died" : "the game goes on");
    } else {
        LOG_INFO("replay: the end at frame %u: the game was left", player_.step());
    }
    hold(true);
}
