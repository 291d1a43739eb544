// A tolerant Xlib error handler for the display tests (see CMakeLists.txt). Kept apart from
// every source that uses the framework: Xlib's macros and type names clash with it.

#include <X11/Xlib.h>

#include <cstdio>

#include "XErrorHandler.h"

namespace
{
int reportAndContinue (Display* display, XErrorEvent* event)
{
    char text[128] = {};
    XGetErrorText (display, event->error_code, text, (int) sizeof (text));
    std::fprintf (stderr, "X error (ignored): %s, request %d.%d\n", text, (int) event->request_code,
                  (int) event->minor_code);
    return 0;
}
} // namespace

void installTolerantXErrorHandler() { XSetErrorHandler (reportAndContinue); }
