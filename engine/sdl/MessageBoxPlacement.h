// Puts the message box SDL shows for a window over the middle of it. SDL's
// own X11 box works out its place from the window's position within its
// parent and then counts it from the window's corner again, so where no
// window manager frames the window (the parent is the screen) the box lands
// twice as far from the screen's corner: beside the window, not over it.
#pragma once

struct SDL_Window;

namespace engine {

// Centres the box that is shown for `window` (a mapped top-level window
// marked as transient for it) on the window. False while there is no such
// box yet; true once it is placed, and at once where windows are not X11's
// (there the system places the box).
bool centreMessageBoxOver(SDL_Window* window);

} // namespace engine
