/*
 * Runs the game on SDL: each pass of run() waits for events, handles what is queued, advances the
 * frame runner by the time that passed and draws if needed. Window, mouse, finger, key and
 * controller events are sorted out in handleEvent() and end up at the frame runner, the director's
 * event dispatcher or the optional listener. redrawNeeded_ ties the parts together: window events
 * set it, it keeps the wait from counting as idle, and drawIfChanged() clears it. The director's
 * end is checked after each step that may cause it, so nothing is advanced or drawn afterwards.
 */
#include "engine/sdl/SdlEventLoop.h"

#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/sdl/SdlSoundPlayer.h"

#include <SDL.h>
#include <algorithm>
#include <cmath>
#include <optional>

namespace engine {

namespace {

// While the frame loop is stopped nothing is due, but the loop still looks
// up now and then, so that it never sleeps on a missed wake-up.
constexpr int backgroundWaitMilliseconds = 250;
// The same safety net while the scene is idle.
constexpr int idleWaitMilliseconds = 1000;

// Physical keys, so the digit keys keep their places whatever the layout.
std::optional<KeyCode> keyCodeFor(SDL_Scancode scancode)
{
    // SDL numbers 1 to 9 in a row and puts 0 after 9, so 0 needs its own case below.
    // SDL_SCANCODE_4 lies 3 above SDL_SCANCODE_1 and gives Digit1 + 3; this relies on KeyCode
    // keeping Digit1 to Digit9 consecutive too.
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9)
        return static_cast<KeyCode>(static_cast<int>(KeyCode::Digit1) + (scancode - SDL_SCANCODE_1));
    if (scancode >= SDL_SCANCODE_KP_1 && scancode <= SDL_SCANCODE_KP_9)
        return static_cast<KeyCode>(static_cast<int>(KeyCode::Digit1) + (scancode - SDL_SCANCODE_KP_1));
    switch (scancode) {
    case SDL_SCANCODE_0:
    case SDL_SCANCODE_KP_0:
        return KeyCode::Digit0;
    case SDL_SCANCODE_UP:
        return KeyCode::Up;
    case SDL_SCANCODE_DOWN:
        return KeyCode::Down;
    case SDL_SCANCODE_LEFT:
        return KeyCode::Left;
    case SDL_SCANCODE_RIGHT:
        return KeyCode::Right;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_RETURN2:
    case SDL_SCANCODE_KP_ENTER:
        return KeyCode::Enter;
    case SDL_SCANCODE_BACKSPACE:
        return KeyCode::Backspace;
    case SDL_SCANCODE_F1:
        return KeyCode::F1;
    case SDL_SCANCODE_F2:
        return KeyCode::F2;
    case SDL_SCANCODE_F3:
        return KeyCode::F3;
    case SDL_SCANCODE_F4:
        return KeyCode::F4;
    case SDL_SCANCODE_ESCAPE:
    case SDL_SCANCODE_AC_BACK:
        return KeyCode::Back;
    case SDL_SCANCODE_SPACE:
        return KeyCode::Space;
    case SDL_SCANCODE_PERIOD:
    case SDL_SCANCODE_KP_PERIOD:
        return KeyCode::Period;
    // "+" shares its key with "=" on most layouts.
    case SDL_SCANCODE_EQUALS:
    case SDL_SCANCODE_KP_PLUS:
        return KeyCode::Plus;
    case SDL_SCANCODE_MINUS:
    case SDL_SCANCODE_KP_MINUS:
        return KeyCode::Minus;
    default:
        return std::nullopt;
    }
}

// The controller's Back button has no case here because handleControllerButton() takes it out
// first. Buttons without a counterpart give nullopt and are dropped.
std::optional<ControllerButton> controllerButtonFor(std::uint8_t button)
{
    switch (button) {
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
        return ControllerButton::Up;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
        return ControllerButton::Down;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
        return ControllerButton::Left;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
        return ControllerButton::Right;
    case SDL_CONTROLLER_BUTTON_A:
        return ControllerButton::A;
    case SDL_CONTROLLER_BUTTON_B:
        return ControllerButton::B;
    default:
        return std::nullopt;
    }
}

// Shared by the keyboard and the controller, both of which call it on release. It goes straight to
// the dispatcher, so the back key works even when there is no listener.
void releaseBackKey()
{
    Director::instance().eventDispatcher().handleKeyReleased(KeyCode::Back);
}

} // namespace

SdlEventLoop::SdlEventLoop(SdlWindow& window, Application& application, HardwareInputListener* listener)
    : window_(window)
    , runner_(application)
    , listener_(listener)
{
    // Moves are not handled, and text input is not wanted: neither may wake
    // the loop.
    SDL_EventState(SDL_MOUSEMOTION, SDL_IGNORE);
    SDL_EventState(SDL_FINGERMOTION, SDL_IGNORE);
    SDL_StopTextInput();
    // SDL answers with the highest 32-bit value when no event types are left. No wake-up is set
    // then, and a queued task waits until the current wait times out or another event comes.
    wakeUpEvent_ = SDL_RegisterEvents(1);
    if (wakeUpEvent_ != static_cast<std::uint32_t>(-1)) {
        // A local copy, so that the callback holds the number alone and not a pointer to this
        // loop.
        std::uint32_t type = wakeUpEvent_;
        Director::instance().setTaskWakeUp([type] {
            SDL_Event event {};
            event.type = type;
            SDL_PushEvent(&event);
        });
    }
}

SdlEventLoop::~SdlEventLoop()
{
    // The director outlives this loop, so the callback is taken back before anything else goes.
    Director::instance().setTaskWakeUp(nullptr);
    for (auto& [id, controller] : controllers_)
        SDL_GameControllerClose(controller);
}

void SdlEventLoop::run()
{
    auto& director = Director::instance();
    const double frequency = static_cast<double>(SDL_GetPerformanceFrequency());
    std::uint64_t last = SDL_GetPerformanceCounter();
    while (!director.hasEnded()) {
        // True when nothing was scheduled as the wait began, even if an event cut it short.
        bool slept = waitForEvents();
        if (director.hasEnded())
            break;
        std::uint64_t now = SDL_GetPerformanceCounter();
        if (slept) {
            // Time spent with nothing scheduled is not played: what the
            // waking event started begins with the next frame.
            runner_.forgetElapsedTime();
        } else {
            runner_.advance(static_cast<double>(now - last) / frequency);
        }
        // Taken after a sleep as well, so the idle stretch does not turn up in the next pass's
        // difference either.
        last = now;
        if (director.hasEnded())
            break;
        drawIfChanged();
    }
}

bool SdlEventLoop::waitForEvents()
{
    auto& director = Director::instance();
    int timeout = backgroundWaitMilliseconds;
    // Judged before any event is handled: work that an event starts below does not change the
    // answer, since the time waited was still idle. A pending redraw rules out idling, so the
    // first picture is not held up by the long wait.
    bool idle = director.isFrameLoopRunning() && !director.hasScheduledWork() && !redrawNeeded_;
    // The time to the next frame is rounded up to whole milliseconds: 0.0162 s becomes 17. Rounded
    // down, the loop would wake too early and spin on waits of 0 ms until the frame was due.
    // Without a next frame the background wait stands.
    if (idle)
        timeout = idleWaitMilliseconds;
    else if (auto untilNextFrame = runner_.secondsUntilNextFrame())
        timeout = static_cast<int>(std::ceil(*untilNextFrame * 1000));
    SDL_Event event;
    if (!SDL_WaitEventTimeout(&event, timeout))
        return idle;
    handleEvent(event);
    // The rest of the queue is emptied before the frame, so a burst of events costs one advance
    // and one drawing at most.
    while (!director.hasEnded() && SDL_PollEvent(&event))
        handleEvent(event);
    return idle;
}

void SdlEventLoop::drawIfChanged()
{
    // Asked first and on each pass, even when redrawNeeded_ alone would already lead to a drawing.
    bool changed = takeSceneChanged();
    if (!changed && !redrawNeeded_)
        return;
    // Kept in a local because the flag is cleared before present(), which still has to know that
    // the window itself asked for the picture.
    bool whole = redrawNeeded_;
    redrawNeeded_ = false;
    window_.present(Director::instance().runningScene(), whole);
    if (!shownFirstPicture_) {
        shownFirstPicture_ = true;
        const Letterbox& box = window_.letterbox();
        LOG_INFO("window: first picture shown, %d x %d pixels", box.width, box.height);
    }
}

void SdlEventLoop::handleEvent(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_QUIT:
        close();
        break;
    case SDL_APP_WILLENTERBACKGROUND:
        runner_.enterBackground();
        break;
    case SDL_APP_DIDENTERFOREGROUND:
        runner_.enterForeground();
        break;
    case SDL_WINDOWEVENT:
        if (event.window.windowID == window_.windowId())
            handleWindowEvent(event.window);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        handleMouseButton(event);
        break;
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
        handleFinger(event);
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        handleKey(event);
        break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        handleControllerButton(event);
        break;
    case SDL_CONTROLLERDEVICEADDED:
        openController(event.cdevice.which);
        break;
    case SDL_CONTROLLERDEVICEREMOVED:
        closeController(event.cdevice.which);
        break;
    default:
        // The type is 0 until a sound player has registered one. The audio and timer threads
        // merely push this event; the device is paused or closed here, on the loop's thread. The
        // cast skips any other kind of sound player. The director's wake-up event also lands in
        // this branch and needs no handling: its arrival has already ended the wait.
        if (event.type != 0 && event.type == SdlSoundPlayer::effectEndedEvent()) {
            if (auto* player = dynamic_cast<SdlSoundPlayer*>(&Director::instance().soundPlayer()))
                player->pauseIfSilent();
        }
        break;
    }
}

void SdlEventLoop::handleWindowEvent(const SDL_WindowEvent& event)
{
    switch (event.event) {
    case SDL_WINDOWEVENT_CLOSE:
        close();
        break;
    // Minimised or hidden, the game goes to the background (a running game
    // is saved and the menu shown); merely unfocused, it pauses in place.
    case SDL_WINDOWEVENT_MINIMIZED:
    case SDL_WINDOWEVENT_HIDDEN:
        runner_.enterBackground();
        break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_SHOWN:
        runner_.enterForeground();
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        // A window that is already in the background has nothing more to pause.
        if (!runner_.isInBackground()) {
            runner_.loseFocus();
            LOG_INFO("window: focus lost");
        }
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        // A window that comes back from being minimised may say so only by
        // getting the focus.
        runner_.enterForeground();
        runner_.gainFocus();
        LOG_INFO("window: focus back");
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED: {
        // The layout comes first, since the letterbox logged below and the later mapping of
        // touches depend on it.
        window_.updateLayout();
        redrawNeeded_ = true;
        const Letterbox& box = window_.letterbox();
        LOG_INFO("window: resized, picture %d x %d at (%d, %d)", box.width, box.height, box.x, box.y);
        break;
    }
    // The window system may have lost the window's contents although the scene did not change, so
    // takeSceneChanged() alone would not bring them back.
    case SDL_WINDOWEVENT_EXPOSED:
        redrawNeeded_ = true;
        break;
    default:
        break;
    }
}

void SdlEventLoop::handleMouseButton(const SDL_Event& event)
{
    // SDL also reports touch-screen fingers as a mouse; they come as fingers.
    if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT)
        return;
    auto& dispatcher = Director::instance().eventDispatcher();
    float x = static_cast<float>(event.button.x);
    float y = static_cast<float>(event.button.y);
    if (event.type == SDL_MOUSEBUTTONDOWN) {
        // Empty for a press on the black bars, which therefore starts no touch.
        auto point = window_.scenePointOnPicture(x, y);
        if (!point || mouseTouching_)
            return;
        mouseTouching_ = true;
        dispatcher.handleTouchesBegan({ { mouseTouchId, *point } });
    } else if (mouseTouching_) {
        // The end is reported wherever the button comes up, on the bars too, with a point that may
        // lie outside the scene; otherwise the touch would stay down for good. A release whose
        // press was ignored finds the flag unset and is dropped.
        mouseTouching_ = false;
        dispatcher.handleTouchesEnded({ { mouseTouchId, window_.scenePoint(x, y) } });
    }
}

void SdlEventLoop::handleFinger(const SDL_Event& event)
{
    Size window = window_.sizeInPoints();
    // SDL gives finger positions as fractions of the window: 0.5 across a window 800 points wide
    // is 400. The result is in the same units as the mouse position.
    float x = event.tfinger.x * window.width;
    float y = event.tfinger.y * window.height;
    auto& dispatcher = Director::instance().eventDispatcher();
    if (event.type == SDL_FINGERDOWN) {
        auto point = window_.scenePointOnPicture(x, y);
        if (!point || fingerTouchIds_.count(event.tfinger.fingerId))
            return;
        int id = freeFingerTouchId();
        if (id < 0)
            return;
        fingerTouchIds_[event.tfinger.fingerId] = id;
        dispatcher.handleTouchesBegan({ { id, *point } });
        return;
    }
    // A finger that came down on the bars, or when no id was free, has no entry, so its lifting is
    // ignored as well.
    auto found = fingerTouchIds_.find(event.tfinger.fingerId);
    if (found == fingerTouchIds_.end())
        return;
    // Copied out before the entry is erased, which makes the iterator invalid.
    int id = found->second;
    fingerTouchIds_.erase(found);
    dispatcher.handleTouchesEnded({ { id, window_.scenePoint(x, y) } });
}

int SdlEventLoop::freeFingerTouchId() const
{
    // With ids 1 and 3 resting on the screen the answer is 2, and once 1 is lifted it is 1 again.
    for (int id = mouseTouchId + 1; id <= maximumFingerTouchId; ++id) {
        bool taken = std::any_of(
            fingerTouchIds_.begin(), fingerTouchIds_.end(), [id](const auto& entry) { return entry.second == id; });
        if (!taken)
            return id;
    }
    return -1;
}

void SdlEventLoop::handleKey(const SDL_Event& event)
{
    auto key = keyCodeFor(event.key.keysym.scancode);
    if (!key)
        return;
    bool pressed = event.type == SDL_KEYDOWN;
    // A held key repeats at the desktop's own delay and rate: each repeat is
    // one more press of the phone's key. The back key does not repeat.
    if (event.key.repeat) {
        // The release goes first, so presses and releases stay paired: a key held through two
        // repeats gives three presses and, with the final one, three releases.
        if (*key != KeyCode::Back && pressed && listener_) {
            listener_->keyReleased(*key);
            listener_->keyPressed(*key);
        }
        return;
    }
    // Handled ahead of the listener check, and its press is swallowed.
    if (*key == KeyCode::Back) {
        if (!pressed)
            releaseBackKey();
        return;
    }
    if (!listener_)
        return;
    if (pressed)
        listener_->keyPressed(*key);
    else
        listener_->keyReleased(*key);
}

void SdlEventLoop::handleControllerButton(const SDL_Event& event)
{
    bool pressed = event.type == SDL_CONTROLLERBUTTONDOWN;
    if (event.cbutton.button == SDL_CONTROLLER_BUTTON_BACK) {
        if (!pressed)
            releaseBackKey();
        return;
    }
    auto button = controllerButtonFor(event.cbutton.button);
    if (!button || !listener_)
        return;
    if (pressed)
        listener_->controllerButtonPressed(*button);
    else
        listener_->controllerButtonReleased(*button);
}

void SdlEventLoop::openController(int deviceIndex)
{
    // The added event carries a device index, while the removed event carries an instance id. The
    // map is therefore keyed by the instance id, which is read from the opened controller.
    SDL_GameController* controller = SDL_GameControllerOpen(deviceIndex);
    if (!controller) {
        LOG_WARNING("input: cannot open game controller %d: %s", deviceIndex, SDL_GetError());
        return;
    }
    std::int32_t id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
    // Opening a controller that is open already only raises SDL's reference count, so this close
    // gives back the extra reference and the first one stays valid.
    if (controllers_.count(id)) {
        SDL_GameControllerClose(controller);
        return;
    }
    controllers_[id] = controller;
    LOG_INFO("input: game controller \"%s\" connected", SDL_GameControllerName(controller));
}

void SdlEventLoop::closeController(std::int32_t instanceId)
{
    // Controllers that could not be opened have no entry here.
    auto found = controllers_.find(instanceId);
    if (found == controllers_.end())
        return;
    SDL_GameControllerClose(found->second);
    controllers_.erase(found);
}

void SdlEventLoop::close()
{
    auto& director = Director::instance();
    // A further request to close, such as a quit event after the window's close button, must not
    // run the background hook again.
    if (director.hasEnded())
        return;
    // The hook has to run before the director ends, while the game it may save is still there.
    runner_.enterBackground();
    director.end();
}

} // namespace engine
