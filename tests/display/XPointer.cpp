// Kept apart from every source that uses the framework: Xlib's macros and type names clash
// with it.

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

#include "XPointer.h"

namespace
{
Display* ownConnection()
{
    static Display* const display = [] {
        auto* opened = XOpenDisplay (nullptr);
        if (opened == nullptr)
        {
            std::fprintf (stderr, "XPointer: cannot open the display\n");
            std::abort();
        }
        return opened;
    }();
    return display;
}
} // namespace

void warpPointerAndSync (int screenX, int screenY)
{
    auto* display = ownConnection();
    XWarpPointer (display, None, DefaultRootWindow (display), 0, 0, 0, 0, screenX, screenY);
    XSync (display, False);
}
