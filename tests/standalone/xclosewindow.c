/* Asks a top-level X window to close, as a window manager's close button does: sends it
   the WM_DELETE_WINDOW client message. The application then shuts down on its own terms
   (a plain kill would skip its saving of settings).

   usage: xclosewindow WINDOW-ID   (decimal, or hexadecimal with 0x)
          xclosewindow --prepare-display

   On a bare virtual display nothing has created the window-manager atoms yet, and the
   framework only looks them up (it never creates them), so its windows would not take
   part in the close protocol. --prepare-display creates them, as a window manager would
   on a desktop; run it before the application starts, on a server started with -noreset. */

#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>

#include <string.h>

static int prepareDisplay (const char* program)
{
    static const char* const names[] = { "WM_PROTOCOLS",        "WM_TAKE_FOCUS",   "WM_DELETE_WINDOW",
                                         "_NET_WM_PING",        "WM_CHANGE_STATE", "WM_STATE",
                                         "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE",   "_NET_WM_STATE_HIDDEN" };
    Display* display = XOpenDisplay (NULL);

    if (display == NULL)
    {
        fprintf (stderr, "%s: cannot open the display\n", program);
        return 1;
    }

    for (size_t i = 0; i < sizeof (names) / sizeof (names[0]); ++i)
        XInternAtom (display, names[i], False);

    XSync (display, False);
    XCloseDisplay (display);
    return 0;
}

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf (stderr, "usage: %s WINDOW-ID | --prepare-display\n", argv[0]);
        return 2;
    }

    if (strcmp (argv[1], "--prepare-display") == 0)
        return prepareDisplay (argv[0]);

    char* end = NULL;
    const unsigned long window = strtoul (argv[1], &end, 0);

    if (end == argv[1] || *end != '\0' || window == 0)
    {
        fprintf (stderr, "%s: not a window id: %s\n", argv[0], argv[1]);
        return 2;
    }

    Display* display = XOpenDisplay (NULL);

    if (display == NULL)
    {
        fprintf (stderr, "%s: cannot open the display\n", argv[0]);
        return 1;
    }

    XEvent event = { 0 };
    event.xclient.type = ClientMessage;
    event.xclient.window = (Window) window;
    event.xclient.message_type = XInternAtom (display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) XInternAtom (display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;

    const Status sent = XSendEvent (display, (Window) window, False, NoEventMask, &event);
    XSync (display, False);
    XCloseDisplay (display);

    if (sent == 0)
    {
        fprintf (stderr, "%s: could not send the close request\n", argv[0]);
        return 1;
    }

    return 0;
}
