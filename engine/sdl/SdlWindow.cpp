#include "engine/sdl/SdlWindow.h"

#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/TextWrap.h"
#include "engine/sdl/MessageBoxPlacement.h"
#include "engine/sdl/SdlSystem.h"

#include <SDL.h>
#include <algorithm>
#include <cmath>
#include <string_view>

namespace engine {

Result<std::unique_ptr<SdlWindow>> SdlWindow::open(const std::string& title, Size size)
{
    std::unique_ptr<SdlWindow> window(new SdlWindow);
    int width = std::max(1, static_cast<int>(std::lround(size.width)));
    int height = std::max(1, static_cast<int>(std::lround(size.height)));
    window->window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
        SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window->window_)
        return makeError(std::string("window: cannot open a window: ") + SDL_GetError());
    // The picture is composed on the CPU already, so with SDL's software
    // drawing it goes straight into the window's own surface, and only the
    // part that changed is sent to the screen. A renderer is the fallback for
    // a platform without such a surface, or when SDL_RENDER_DRIVER asks for one.
    const char* driver = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    if (!driver || std::string_view(driver) == "software") {
        SDL_Surface* surface = SDL_GetWindowSurface(window->window_);
        if (surface && surface->format->BytesPerPixel == 4 && surface->format->Rmask == 0x00FF0000u
            && surface->format->Gmask == 0x0000FF00u && surface->format->Bmask == 0x000000FFu) {
            window->useSurface_ = true;
            LOG_INFO("window: drawing straight into the window's surface");
        }
    }
    if (!window->useSurface_) {
        // No vertical sync: the loop draws only when the scene changed and
        // paces itself, so presenting must never block it.
        window->renderer_ = SDL_CreateRenderer(window->window_, -1, 0);
        if (!window->renderer_)
            return makeError(std::string("window: cannot draw into the window: ") + SDL_GetError());
        SDL_RendererInfo info;
        if (SDL_GetRendererInfo(window->renderer_, &info) == 0)
            LOG_INFO("window: presenting through SDL's %s renderer", info.name);
    }
    window->setSceneSize(size);
    return Result<std::unique_ptr<SdlWindow>>(std::move(window));
}

SdlWindow::~SdlWindow()
{
    // A box still open when the game ends stays until the player closes it;
    // its thread only waits for it and touches nothing of the window after.
    if (messageThread_.joinable())
        messageThread_.detach();
    if (texture_)
        SDL_DestroyTexture(texture_);
    if (renderer_)
        SDL_DestroyRenderer(renderer_);
    if (window_)
        SDL_DestroyWindow(window_);
}

std::uint32_t SdlWindow::windowId() const
{
    return SDL_GetWindowID(window_);
}

Size SdlWindow::sizeInPoints() const
{
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(window_, &width, &height);
    return { static_cast<float>(width), static_cast<float>(height) };
}

void SdlWindow::setSceneSize(Size size)
{
    scene_ = size;
    updateLayout();
}

void SdlWindow::setPixelGrid(float gridPoints)
{
    gridPoints_ = gridPoints;
    updateLayout();
}

bool SdlWindow::drawableSize(int& width, int& height) const
{
    if (useSurface_) {
        SDL_GetWindowSizeInPixels(window_, &width, &height);
        return width > 0 && height > 0;
    }
    return SDL_GetRendererOutputSize(renderer_, &width, &height) == 0;
}

void SdlWindow::updateLayout()
{
    int width = 0;
    int height = 0;
    if (!drawableSize(width, height))
        SDL_GetWindowSize(window_, &width, &height);
    Letterbox previous = letterbox_;
    letterbox_ = Letterbox::fit(scene_, width, height, gridPoints_);
    layoutChanged_ = layoutChanged_ || previous.x != letterbox_.x || previous.y != letterbox_.y
        || previous.width != letterbox_.width || previous.height != letterbox_.height;
    sceneRenderer_.setWholePixelPlacement(letterbox_.gridPixels > 0);
    if (!letterbox_.isEmpty() && (canvas_.width != letterbox_.width || canvas_.height != letterbox_.height))
        canvas_.resize(letterbox_.width, letterbox_.height);
}

bool SdlWindow::ensureTexture()
{
    if (texture_ && textureWidth_ == canvas_.width && textureHeight_ == canvas_.height)
        return true;
    if (texture_)
        SDL_DestroyTexture(texture_);
    // The canvas's 0xFFRRGGBB words read as XRGB, the usual layout of a
    // window's pixels, so that upload and presentation are plain copies.
    texture_ = SDL_CreateTexture(
        renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, canvas_.width, canvas_.height);
    if (!texture_) {
        LOG_ERROR("window: cannot make a %d x %d picture: %s", canvas_.width, canvas_.height, SDL_GetError());
        textureWidth_ = textureHeight_ = 0;
        return false;
    }
    textureWidth_ = canvas_.width;
    textureHeight_ = canvas_.height;
    textureIsNew_ = true;
    return true;
}

void SdlWindow::presentToSurface(const Node* root, bool whole)
{
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface)
        return;
    // A new or resized surface, or a window the system asks to show again,
    // gets the whole picture and its black bars.
    whole = whole || surface != surface_ || surface->w != surfaceWidth_ || surface->h != surfaceHeight_;
    surface_ = surface;
    surfaceWidth_ = surface->w;
    surfaceHeight_ = surface->h;
    const Letterbox& box = letterbox_;
    bool fits = !box.isEmpty() && box.x >= 0 && box.y >= 0 && box.x + box.width <= surface->w
        && box.y + box.height <= surface->h && canvas_.width == box.width && canvas_.height == box.height;
    PixelRect changed { 0, 0, canvas_.width, canvas_.height };
    if (fits) {
        if (!root) {
            std::fill(canvas_.pixels.begin(), canvas_.pixels.end(), 0xFF000000u);
            sceneRenderer_.invalidate();
        } else if (whole)
            sceneRenderer_.render(*root, canvas_, box.pixelsPerPoint);
        else
            changed = sceneRenderer_.renderChanges(*root, canvas_, box.pixelsPerPoint);
    }
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0)
        return;
    if (whole)
        SDL_FillRect(surface, nullptr, 0);
    if (fits && !changed.isEmpty()) {
        auto* pixels = static_cast<std::uint8_t*>(surface->pixels);
        for (int y = changed.y; y < changed.y + changed.height; ++y) {
            const std::uint32_t* from = canvas_.pixels.data() + static_cast<std::size_t>(y) * canvas_.width + changed.x;
            auto* to = reinterpret_cast<std::uint32_t*>(pixels + static_cast<std::size_t>(box.y + y) * surface->pitch)
                + box.x + changed.x;
            std::copy(from, from + changed.width, to);
        }
    }
    if (SDL_MUSTLOCK(surface))
        SDL_UnlockSurface(surface);
    if (whole) {
        SDL_UpdateWindowSurface(window_);
    } else if (fits && !changed.isEmpty()) {
        SDL_Rect area { box.x + changed.x, box.y + changed.y, changed.width, changed.height };
        SDL_UpdateWindowSurfaceRects(window_, &area, 1);
    }
}

void SdlWindow::present(const Node* root, bool whole)
{
    whole = whole || layoutChanged_;
    layoutChanged_ = false;
    if (useSurface_) {
        presentToSurface(root, whole);
        return;
    }
    int width = 0;
    int height = 0;
    if (SDL_GetRendererOutputSize(renderer_, &width, &height) != 0)
        return;
    const Letterbox& box = letterbox_;
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    if (box.isEmpty() || !ensureTexture()) {
        SDL_RenderClear(renderer_);
        SDL_RenderPresent(renderer_);
        return;
    }
    // Only the bars are cleared: the picture covers the rest, and a clear of
    // the whole drawable would cost as much as the copy of the picture.
    const SDL_Rect bars[] = {
        { 0, 0, width, box.y },
        { 0, box.y + box.height, width, height - box.y - box.height },
        { 0, box.y, box.x, box.height },
        { box.x + box.width, box.y, width - box.x - box.width, box.height },
    };
    for (const SDL_Rect& bar : bars) {
        if (bar.w > 0 && bar.h > 0)
            SDL_RenderFillRect(renderer_, &bar);
    }
    bool freshTexture = textureIsNew_;
    textureIsNew_ = false;
    PixelRect changed { 0, 0, canvas_.width, canvas_.height };
    if (!root) {
        std::fill(canvas_.pixels.begin(), canvas_.pixels.end(), 0xFF000000u);
        sceneRenderer_.invalidate();
    } else if (freshTexture)
        sceneRenderer_.render(*root, canvas_, box.pixelsPerPoint);
    else
        changed = sceneRenderer_.renderChanges(*root, canvas_, box.pixelsPerPoint);
    // Only the part of the picture that changed goes up to the texture.
    if (!changed.isEmpty()) {
        SDL_Rect area { changed.x, changed.y, changed.width, changed.height };
        const std::uint32_t* first
            = canvas_.pixels.data() + static_cast<std::size_t>(changed.y) * canvas_.width + changed.x;
        SDL_UpdateTexture(texture_, &area, first, canvas_.width * 4);
    }
    SDL_Rect destination { box.x, box.y, box.width, box.height };
    SDL_RenderCopy(renderer_, texture_, nullptr, &destination);
    SDL_RenderPresent(renderer_);
}

void SdlWindow::setTitle(const std::string& title)
{
    SDL_SetWindowTitle(window_, title.c_str());
}

void SdlWindow::showMessage(const std::string& title, const std::string& message)
{
    showChoice(title, message, {}, {});
}

void SdlWindow::showChoice(const std::string& title, const std::string& message,
    const std::vector<std::string>& buttons, std::function<void(std::size_t button)> chosen)
{
    if (messageOpen_->exchange(true)) {
        LOG_INFO("window: a box is open already; not showing \"%s\":\n%s", title.c_str(), message.c_str());
        return;
    }
    if (messageThread_.joinable())
        messageThread_.join();
    std::string text = wrapText(message, SdlSystem::messageColumns);
    // SDL's box waits for the player (and on X11 for a process of its own
    // that draws it): on the main thread it would stop the game's frames,
    // its sounds and its network replies for as long as it is open.
    messageThread_
        = std::thread([open = messageOpen_, title, text, parent = window_, buttons, chosen = std::move(chosen)] {
              int pressed = -1;
              int shown = 0;
              if (buttons.empty()) {
                  shown = SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, title.c_str(), text.c_str(), parent);
              } else {
                  std::vector<SDL_MessageBoxButtonData> data;
                  for (std::size_t i = 0; i < buttons.size(); ++i) {
                      Uint32 flags = i == 0
                          ? SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT
                          : 0;
                      data.push_back({ flags, static_cast<int>(i), buttons[i].c_str() });
                  }
                  SDL_MessageBoxData box { SDL_MESSAGEBOX_INFORMATION, parent, title.c_str(), text.c_str(),
                      static_cast<int>(data.size()), data.data(), nullptr };
                  shown = SDL_ShowMessageBox(&box, &pressed);
              }
              if (shown != 0)
                  LOG_WARNING("window: cannot show \"%s\": %s", title.c_str(), SDL_GetError());
              // Keys, clicks and buttons meant for the box (the Enter that closed
              // it) are not carried out on the game.
              Director::instance().runOnMainThread([chosen, pressed] {
                  SDL_PumpEvents();
                  SDL_FlushEvents(SDL_KEYDOWN, SDL_TEXTINPUT);
                  SDL_FlushEvents(SDL_MOUSEMOTION, SDL_MOUSEWHEEL);
                  SDL_FlushEvents(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLERBUTTONUP);
                  SDL_FlushEvents(SDL_FINGERDOWN, SDL_FINGERMOTION);
                  if (chosen && pressed >= 0)
                      chosen(static_cast<std::size_t>(pressed));
              });
              *open = false;
          });
    placeMessageBox(std::chrono::steady_clock::now() + messagePlacementLimit);
}

void SdlWindow::placeMessageBox(std::chrono::steady_clock::time_point deadline)
{
    // Once a frame until the box is up and placed: it takes its process a
    // few frames to show it.
    Director::instance().runOnMainThread([this, deadline, open = messageOpen_] {
        if (!*open || centreMessageBoxOver(window_) || std::chrono::steady_clock::now() >= deadline)
            return;
        placeMessageBox(deadline);
    });
}

void SdlWindow::toDrawable(float windowX, float windowY, float& pixelX, float& pixelY) const
{
    int windowWidth = 0;
    int windowHeight = 0;
    SDL_GetWindowSize(window_, &windowWidth, &windowHeight);
    int drawableWidth = 0;
    int drawableHeight = 0;
    if (!drawableSize(drawableWidth, drawableHeight) || windowWidth <= 0 || windowHeight <= 0) {
        pixelX = windowX;
        pixelY = windowY;
        return;
    }
    pixelX = windowX * drawableWidth / windowWidth;
    pixelY = windowY * drawableHeight / windowHeight;
}

std::optional<Vec2> SdlWindow::scenePointOnPicture(float windowX, float windowY) const
{
    float pixelX = 0;
    float pixelY = 0;
    toDrawable(windowX, windowY, pixelX, pixelY);
    if (!letterbox_.contains(pixelX, pixelY))
        return std::nullopt;
    return letterbox_.scenePoint(pixelX, pixelY);
}

Vec2 SdlWindow::scenePoint(float windowX, float windowY) const
{
    float pixelX = 0;
    float pixelY = 0;
    toDrawable(windowX, windowY, pixelX, pixelY);
    return letterbox_.scenePoint(pixelX, pixelY);
}

} // namespace engine
