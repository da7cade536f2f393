// Xlib stays in this file: its macros (None, Status, ...) clash with GoogleTest's names.

#include <X11/Xlib.h>

#include <string>

namespace orv::test {

bool AskWindowToClose(const std::string& display_name, unsigned long window) {
  Display* display = XOpenDisplay(display_name.c_str());
  if (!display) return false;
  // What a window manager sends when the window's close button is pressed.
  XEvent close{};
  close.xclient.type = ClientMessage;
  close.xclient.window = window;
  close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  close.xclient.format = 32;
  close.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  close.xclient.data.l[1] = CurrentTime;
  const bool sent = XSendEvent(display, window, False, NoEventMask, &close) != 0;
  XFlush(display);
  XCloseDisplay(display);
  return sent;
}

}  // namespace orv::test
