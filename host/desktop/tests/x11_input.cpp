// Input for the desktop stories, sent through the XTest extension as a writer's hands would
// (no window manager is needed; the window is found by its title as x11_probe finds it):
//   x11_input move TITLE X Y       the pointer to (X, Y) of the window
//   x11_input click TITLE X Y      the pointer there, then a left click
//   x11_input type TITLE TEXT      the window focused, then TEXT typed (ASCII)
//   x11_input key TITLE KEYSYM     the window focused, then one key ("Return", "Escape", "Down")
// Exits 1 when no window has that title.

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

// Prefers the UTF-8 _NET_WM_NAME and falls back to the older WM_NAME when that is missing or
// empty; a window with neither gives an empty string. Both buffers belong to Xlib, so each is
// copied before XFree.
std::string titleOf(Display* display, Window window) {
  Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
  Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::string title;
  if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &count,
                         &after, &data) == Success &&
      data) {
    title.assign(reinterpret_cast<char*>(data), count);
    XFree(data);
    if (!title.empty()) return title;
  }
  char* name = nullptr;
  if (XFetchName(display, window, &name) && name) {
    title = name;
    XFree(name);
  }
  return title;
}

// The first mapped top-level window titled `title` or "... / title".
Window find(Display* display, const std::string& title) {
  Window root, parent;
  Window* children = nullptr;
  unsigned int count = 0;
  Window found = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return 0;
  const std::string suffix = " / " + title;
  // XQueryTree lists children from the bottom of the stack up, so when several windows match, the
  // lowest one is taken.
  for (unsigned int i = 0; i < count && !found; ++i) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, children[i], &attributes)) continue;
    // Override-redirect windows are typically menus and tooltips, which are not wanted as targets.
    if (attributes.map_state != IsViewable || attributes.override_redirect) continue;
    const std::string name = titleOf(display, children[i]);
    // For "Penlore" the suffix has 10 characters, so "Pilot / Penlore" (15) is compared from
    // position 5. The size check comes first because the unsigned subtraction would wrap on a
    // shorter name.
    if (name == title || (name.size() > suffix.size() &&
                          name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0))
      found = children[i];
  }
  if (children) XFree(children);
  return found;
}

// XFlush hands requests to the server without waiting for anything, so this gives the receiving
// program a moment to handle one input before the next.
void pause() {
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
}

void pointerTo(Display* display, Window window, int x, int y) {
  int rootX = 0, rootY = 0;
  Window child;
  // XTest moves the pointer in root coordinates: for a window at (100, 50), the point (10, 20)
  // becomes (110, 70).
  XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &rootX, &rootY, &child);
  XTestFakeMotionEvent(display, -1, rootX, rootY, CurrentTime);
  XFlush(display);
  pause();
}

// Sets the focus directly, since there may be no window manager to do it. The pointer also moves
// to the middle of the window, (400, 300) for 800x600, so a position left by an earlier move is
// lost.
void focus(Display* display, Window window) {
  XWindowAttributes attributes;
  XGetWindowAttributes(display, window, &attributes);
  pointerTo(display, window, attributes.width / 2, attributes.height / 2);
  XSetInputFocus(display, window, RevertToParent, CurrentTime);
  XFlush(display);
  pause();
}

// A keycode names a physical key, and the modifier state decides which of its symbols is typed, so
// Shift must go down before the key and come up after it. A symbol that the current layout has on
// no key is skipped.
void press(Display* display, KeySym symbol, bool shift) {
  const KeyCode code = XKeysymToKeycode(display, symbol);
  const KeyCode shiftCode = XKeysymToKeycode(display, XK_Shift_L);
  if (!code) return;
  if (shift) XTestFakeKeyEvent(display, shiftCode, True, CurrentTime);
  XTestFakeKeyEvent(display, code, True, CurrentTime);
  XTestFakeKeyEvent(display, code, False, CurrentTime);
  if (shift) XTestFakeKeyEvent(display, shiftCode, False, CurrentTime);
  XFlush(display);
  pause();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: x11_input move|click|type|key TITLE ...\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  int event, error, major, minor;
  if (!display || !XTestQueryExtension(display, &event, &error, &major, &minor)) {
    std::fprintf(stderr, "x11_input: no display with XTest\n");
    return 2;
  }
  const std::string command = argv[1];
  const Window window = find(display, argv[2]);
  if (!window) {
    std::fprintf(stderr, "x11_input: no window titled %s\n", argv[2]);
    XCloseDisplay(display);
    return 1;
  }
  int status = 0;
  if ((command == "move" || command == "click") && argc == 5) {
    pointerTo(display, window, std::atoi(argv[3]), std::atoi(argv[4]));
    if (command == "click") {
      // Button events carry no position; the click lands where pointerTo has just put the pointer.
      XTestFakeButtonEvent(display, 1, True, CurrentTime);
      XTestFakeButtonEvent(display, 1, False, CurrentTime);
      XFlush(display);
    }
  } else if (command == "type" && argc == 4) {
    focus(display, window);
    for (const char* c = argv[3]; *c; ++c) {
      const bool upper = std::isupper(static_cast<unsigned char>(*c));
      // Latin-1 keysyms equal their character codes, so a letter can be cast directly. 'P' is sent
      // as the key for 'p' with Shift held; the parentheses also rely on a layout that has them on
      // shifted keys.
      const KeySym symbol = *c == ' '   ? XK_space
                            : *c == '.' ? XK_period
                            : *c == '(' ? XK_parenleft
                            : *c == ')'
                                ? XK_parenright
                                : static_cast<KeySym>(std::tolower(static_cast<unsigned char>(*c)));
      press(display, symbol, upper || *c == '(' || *c == ')');
    }
  } else if (command == "key" && argc == 4) {
    // The name is looked up before the window is focused, so an unknown one sends no input at all.
    const KeySym symbol = XStringToKeysym(argv[3]);
    if (symbol == NoSymbol) {
      std::fprintf(stderr, "x11_input: no key named %s\n", argv[3]);
      status = 2;
    } else {
      focus(display, window);
      press(display, symbol, false);
    }
  } else {
    std::fprintf(stderr, "x11_input: bad arguments\n");
    status = 2;
  }
  // Waits until the server has processed every request sent, though not until the target program
  // has reacted to them.
  XSync(display, False);
  XCloseDisplay(display);
  return status;
}
