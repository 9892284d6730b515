// The game's window: a resizable, high-density SDL window whose picture is
// composed on the CPU by the software renderer at the drawable's own pixel
// size and shown through one streaming texture, letterboxed so that the scene
// keeps its aspect whatever the window's shape.
#pragma once

#include "engine/Geometry.h"
#include "engine/Renderer.h"
#include "engine/Result.h"
#include "engine/sdl/Letterbox.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace engine {

class Node;

class SdlWindow {
public:
    // Opens the window at `size` points; SDL's video subsystem must be up.
    static Result<std::unique_ptr<SdlWindow>> open(const std::string& title, Size size);
    ~SdlWindow();

    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    SDL_Window* handle() const { return window_; }
    void setTitle(const std::string& title);
    std::uint32_t windowId() const;
    // The window's size in points (SDL's window coordinates).
    Size sizeInPoints() const;

    // The size in points the scene is laid out for. It is fixed at launch;
    // later the picture is scaled to the window and letterboxed.
    void setSceneSize(Size size);
    // A length of the scene, in points, that must cover a whole number of
    // pixels (the pitch of the display's dots): the picture's scale snaps to
    // the largest one at which it does and that fits, and images go on whole
    // pixels. 0, the default, scales the picture to fill the window.
    void setPixelGrid(float gridPoints);
    // Takes the drawable's new size after the window was resized.
    void updateLayout();
    const Letterbox& letterbox() const { return letterbox_; }

    // Composes the tree of `root` (black when null) and presents what
    // changed, or with `whole` the whole picture (the window was exposed).
    void present(const Node* root, bool whole = false);

    // A message box over the middle of the window, with one button, its
    // text wrapped.
    // It is shown by a thread of its own and the call returns at once: the
    // game's loop runs on while the box is open. One box at a time; another
    // one asked for meanwhile goes to the log. Without a display it only goes
    // to the log.
    void showMessage(const std::string& title, const std::string& message);
    // The same box with these buttons, the first the default of Enter and
    // Escape: `chosen` gets the index of the one pressed, on the main thread.
    void showChoice(const std::string& title, const std::string& message, const std::vector<std::string>& buttons,
        std::function<void(std::size_t button)> chosen);

    // A position in window coordinates (mouse and finger events) in scene
    // points; empty when it lies on the black bars.
    std::optional<Vec2> scenePointOnPicture(float windowX, float windowY) const;
    // The same position whether or not it lies on the picture, for the end
    // of a touch that began on it.
    Vec2 scenePoint(float windowX, float windowY) const;

private:
    SdlWindow() = default;
    void toDrawable(float windowX, float windowY, float& pixelX, float& pixelY) const;
    bool ensureTexture();
    bool drawableSize(int& width, int& height) const;
    void presentToSurface(const Node* root, bool whole);
    // Centres the open box on the window once it shows, if it does before
    // `deadline`.
    void placeMessageBox(std::chrono::steady_clock::time_point deadline);
    // A box that has not shown by then is left where the system puts it.
    static constexpr std::chrono::seconds messagePlacementLimit { 2 };

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    int textureWidth_ = 0;
    int textureHeight_ = 0;
    Size scene_;
    float gridPoints_ = 0;
    Letterbox letterbox_;
    Renderer sceneRenderer_;
    Canvas canvas_;
    // The picture moved or changed its size: the bars are drawn again.
    bool layoutChanged_ = true;
    // A new texture holds nothing yet: the next picture goes up whole.
    bool textureIsNew_ = true;
    // Drawing straight into the window's surface, without a renderer.
    bool useSurface_ = false;
    const void* surface_ = nullptr; // the surface last drawn into, only compared
    int surfaceWidth_ = 0;
    int surfaceHeight_ = 0;
    // The thread of the open message box, or of the last one, and whether
    // a box is open; shared with the thread, which may outlive the window.
    std::thread messageThread_;
    std::shared_ptr<std::atomic<bool>> messageOpen_ = std::make_shared<std::atomic<bool>>(false);
};

} // namespace engine
