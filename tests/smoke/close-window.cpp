// Asks a top-level window to close the way a window manager does when the user
// clicks its close button: a WM_DELETE_WINDOW client message.
// Usage: close-window --prepare   (before the program starts)
//        close-window WINDOW_ID
// A bare X server has no window manager, so the atoms a window uses to say it accepts
// WM_DELETE_WINDOW may not exist yet; --prepare creates them, as a window manager would.
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

static void sendDeleteRequest (Display* display, Window window, Atom protocols, Atom deleteWindow)
{
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) deleteWindow;
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent (display, window, False, NoEventMask, &event);
}

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: close-window --prepare | WINDOW_ID\n");
        return 2;
    }
    const bool prepareOnly = std::strcmp (argv[1], "--prepare") == 0;
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
    {
        std::fprintf (stderr, "close-window: no display\n");
        return 1;
    }
    const Atom protocols = XInternAtom (display, "WM_PROTOCOLS", False);
    const Atom deleteWindow = XInternAtom (display, "WM_DELETE_WINDOW", False);
    XInternAtom (display, "WM_TAKE_FOCUS", False);
    if (! prepareOnly)
        sendDeleteRequest (display, (Window) std::strtoul (argv[1], nullptr, 0), protocols, deleteWindow);
    XSync (display, False);
    XCloseDisplay (display);
    return 0;
}
