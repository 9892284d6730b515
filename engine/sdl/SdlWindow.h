// The game's window: a resizable, high-density SDL window whose picture is
// composed on the CPU by the software renderer at the drawable's own pixel
// size and shown through one streaming texture, letterboxed so that the scene
// keeps its aspect whatever the window's shape.
#pragma once

#include "engine/Geometry.h"
#include "engine/Renderer.h"
#include "engine/Result.h"
#include "engine/sdl/Letterbox.h"

#include <memory>
#include <optional>
#include <string>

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

    // A message box over the window, with one button; returns when the
    // player has closed it. Without a display it only goes to the log.
    void showMessage(const std::string& title, const std::string& message) const;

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
};

} // namespace engine
