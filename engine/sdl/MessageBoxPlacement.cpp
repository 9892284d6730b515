#include "engine/sdl/MessageBoxPlacement.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <algorithm>

#ifdef SDL_VIDEO_DRIVER_X11
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

namespace engine {

#ifdef SDL_VIDEO_DRIVER_X11

namespace {

// Windows of other programs may go between two requests; their errors are
// no concern of the game.
int ignoreErrors(Display*, XErrorEvent*)
{
    return 0;
}

bool isTransientFor(Display* display, Window candidate, Window owner)
{
    Window forWindow = 0;
    return XGetTransientForHint(display, candidate, &forWindow) && forWindow == owner;
}

// The child of `parent`, or a child of one (a window manager's frame holds
// the box one level down), that is transient for `owner`; 0 when none is.
Window findTransient(Display* display, Window parent, Window owner, int depth)
{
    Window rootReturn = 0;
    Window parentReturn = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, parent, &rootReturn, &parentReturn, &children, &count))
        return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        if (children[i] == owner)
            continue;
        if (isTransientFor(display, children[i], owner))
            found = children[i];
        else if (depth > 0)
            found = findTransient(display, children[i], owner, depth - 1);
    }
    if (children)
        XFree(children);
    return found;
}

} // namespace

bool centreMessageBoxOver(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return true;
    Display* display = info.info.x11.display;
    Window owner = info.info.x11.window;
    Window root = DefaultRootWindow(display);
    XSync(display, False);
    auto previousHandler = XSetErrorHandler(ignoreErrors);
    bool placed = false;
    Window box = findTransient(display, root, owner, 1);
    XWindowAttributes ownerAttributes;
    XWindowAttributes boxAttributes;
    int ownerX = 0;
    int ownerY = 0;
    Window child = 0;
    // Only a box that is shown: SDL sets its place before it maps it.
    if (box && XGetWindowAttributes(display, box, &boxAttributes) && boxAttributes.map_state == IsViewable
        && XGetWindowAttributes(display, owner, &ownerAttributes)
        && XTranslateCoordinates(display, owner, root, 0, 0, &ownerX, &ownerY, &child)) {
        // Never off the screen's top or left edge, where its buttons could
        // not be reached, even when the box is the wider.
        XMoveWindow(display, box, std::max(0, ownerX + (ownerAttributes.width - boxAttributes.width) / 2),
            std::max(0, ownerY + (ownerAttributes.height - boxAttributes.height) / 2));
        placed = true;
    }
    XSync(display, False);
    XSetErrorHandler(previousHandler);
    return placed;
}

#else

bool centreMessageBoxOver(SDL_Window*)
{
    return true;
}

#endif

} // namespace engine
