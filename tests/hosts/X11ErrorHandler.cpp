// A test process that is not a framework application gets no X error handler from the
// framework, and Xlib's default one ends the process on the first error (a window
// manager's atom missing on a bare virtual display, say). This one reports and goes on.
// Kept in a file of its own: Xlib's names clash with the framework's.

#include <X11/Xlib.h>

#include <cstdio>

namespace
{
int reportXError (Display* display, XErrorEvent* event)
{
    // The framework repeats the same harmless request on a display without a window
    // manager: the first few reports are enough.
    static int reported = 0;
    if (++reported > 3)
        return 0;

    char text[256] = {};
    XGetErrorText (display, event->error_code, text, sizeof text);
    std::fprintf (stderr, "X error (ignored): %s, request %d.%d\n", text, event->request_code, event->minor_code);
    return 0;
}

const bool installed = [] {
    XSetErrorHandler (reportXError);
    return true;
}();
} // namespace
