// wm-close <window id>: asks an X window to close as a window manager's close does, with the
// WM_DELETE_WINDOW message of the window's WM_PROTOCOLS (xdotool's windowclose destroys the
// window instead, which no application can answer). Exits 0 once the message is sent.
#include <X11/Xlib.h>

#include <cstdlib>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: wm-close <window id>\n";
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::cerr << "wm-close: the display cannot be opened\n";
        return 1;
    }
    const Window window = static_cast<Window>(std::stoul(argv[1], nullptr, 0));
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const Status sent = XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
    XCloseDisplay(display);
    return sent ? 0 : 1;
}
