// A small X11 client for the desktop smoke test (no window manager is needed):
//   x11_probe list                   mapped top-level windows: "<id> <width>x<height> <title>"
//   x11_probe count TITLE            number of mapped top-level windows titled TITLE or "... / TITLE"
//   x11_probe wait TITLE MS          waits up to MS for one, prints "<width>x<height>"
//   x11_probe close TITLE            sends WM_DELETE_WINDOW to each, as a close button does
//   x11_probe screenshot FILE.png    the whole screen
//   x11_probe shade TITLE X Y W H    mean colour of that rectangle of the window: "#rrggbb"
//   x11_probe wait-shade TITLE X Y W H light|dark MS
//                                    waits up to MS for that rectangle to be light (every channel
//                                    at least 0xfc) or dark (every channel at most 0x1e); prints
//                                    the last mean colour either way. The window's own GTK
//                                    background (#f6f5f4, or #353535 dark) is neither.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct TopWindow {
  Window id;
  int width;
  int height;
  std::string title;
};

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

std::vector<TopWindow> topWindows(Display* display) {
  std::vector<TopWindow> result;
  Window root, parent;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return result;
  for (unsigned int i = 0; i < count; ++i) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, children[i], &attributes)) continue;
    if (attributes.map_state != IsViewable || attributes.override_redirect) continue;
    if (attributes.width <= 1 || attributes.height <= 1) continue;
    result.push_back({children[i], attributes.width, attributes.height, titleOf(display, children[i])});
  }
  if (children) XFree(children);
  return result;
}

std::vector<TopWindow> titled(Display* display, const std::string& title) {
  std::vector<TopWindow> result;
  for (const auto& w : topWindows(display)) {
    // The window title is "Penlore" or "<name> / Penlore".
    const std::string suffix = " / " + title;
    if (w.title == title || (w.title.size() > suffix.size() &&
                             w.title.compare(w.title.size() - suffix.size(), suffix.size(), suffix) == 0)) {
      result.push_back(w);
    }
  }
  return result;
}

int screenshot(Display* display, const char* file) {
  Window root = DefaultRootWindow(display);
  XWindowAttributes attributes;
  XGetWindowAttributes(display, root, &attributes);
  XImage* image = XGetImage(display, root, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
  if (!image || image->bits_per_pixel != 32) {
    std::fprintf(stderr, "x11_probe: cannot read the screen\n");
    return 1;
  }
  cairo_surface_t* surface = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(image->data), CAIRO_FORMAT_RGB24, image->width,
      image->height, image->bytes_per_line);
  const cairo_status_t status = cairo_surface_write_to_png(surface, file);
  cairo_surface_destroy(surface);
  XDestroyImage(image);
  return status == CAIRO_STATUS_SUCCESS ? 0 : 1;
}

struct Rgb {
  int r, g, b;
};

// The mean colour of a rectangle in window coordinates, read from the window's own pixels.
bool meanColour(Display* display, Window window, int x, int y, int width, int height, Rgb* out) {
  XImage* image = XGetImage(display, window, x, y, width, height, AllPlanes, ZPixmap);
  if (!image) return false;
  unsigned long long r = 0, g = 0, b = 0;
  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column) {
      const unsigned long pixel = XGetPixel(image, column, row);
      r += (pixel & image->red_mask) >> __builtin_ctzl(image->red_mask);
      g += (pixel & image->green_mask) >> __builtin_ctzl(image->green_mask);
      b += (pixel & image->blue_mask) >> __builtin_ctzl(image->blue_mask);
    }
  }
  XDestroyImage(image);
  const unsigned long long n = static_cast<unsigned long long>(width) * height;
  *out = {static_cast<int>(r / n), static_cast<int>(g / n), static_cast<int>(b / n)};
  return true;
}

bool isShade(const Rgb& c, const std::string& shade) {
  if (shade == "light") return c.r >= 0xfc && c.g >= 0xfc && c.b >= 0xfc;
  return c.r <= 0x1e && c.g <= 0x1e && c.b <= 0x1e;
}

// Swallows BadMatch and friends while a window is unmapped or resized under the reader.
int ignoreErrors(Display*, XErrorEvent*) { return 0; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: x11_probe list|count|wait|close|screenshot|shade|wait-shade ...\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "x11_probe: no display\n");
    return 2;
  }
  const std::string command = argv[1];
  int status = 0;
  if (command == "list") {
    for (const auto& w : topWindows(display)) {
      std::printf("0x%lx %dx%d %s\n", w.id, w.width, w.height, w.title.c_str());
    }
  } else if (command == "count" && argc == 3) {
    std::printf("%zu\n", titled(display, argv[2]).size());
  } else if (command == "wait" && argc == 4) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::atoi(argv[3]));
    status = 1;
    while (std::chrono::steady_clock::now() < deadline) {
      auto found = titled(display, argv[2]);
      if (!found.empty()) {
        std::printf("%dx%d\n", found[0].width, found[0].height);
        status = 0;
        break;
      }
      poll(nullptr, 0, 100);
    }
  } else if (command == "close" && argc == 3) {
    Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    auto found = titled(display, argv[2]);
    for (const auto& w : found) {
      XEvent event{};
      event.xclient.type = ClientMessage;
      event.xclient.window = w.id;
      event.xclient.message_type = protocols;
      event.xclient.format = 32;
      event.xclient.data.l[0] = static_cast<long>(deleteWindow);
      event.xclient.data.l[1] = CurrentTime;
      XSendEvent(display, w.id, False, NoEventMask, &event);
    }
    XFlush(display);
    status = found.empty() ? 1 : 0;
  } else if ((command == "shade" && argc == 7) ||
             (command == "wait-shade" && argc == 9 &&
              (std::strcmp(argv[7], "light") == 0 || std::strcmp(argv[7], "dark") == 0))) {
    XSetErrorHandler(ignoreErrors);
    const int x = std::atoi(argv[3]), y = std::atoi(argv[4]);
    const int width = std::atoi(argv[5]), height = std::atoi(argv[6]);
    const bool waiting = command == "wait-shade";
    const int ms = waiting ? std::atoi(argv[8]) : 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    status = 1;
    bool read = false;
    Rgb last{};
    do {
      auto found = titled(display, argv[2]);
      Rgb c{};
      if (width > 0 && height > 0 && !found.empty() && x >= 0 && y >= 0 &&
          x + width <= found[0].width && y + height <= found[0].height &&
          meanColour(display, found[0].id, x, y, width, height, &c)) {
        last = c;
        read = true;
        if (!waiting || isShade(c, argv[7])) {
          status = 0;
          break;
        }
      }
      if (waiting) poll(nullptr, 0, 100);
    } while (waiting && std::chrono::steady_clock::now() < deadline);
    if (read) std::printf("#%02x%02x%02x\n", last.r, last.g, last.b);
    else std::fprintf(stderr, "x11_probe: no window titled %s holding that rectangle\n", argv[2]);
  } else if (command == "screenshot" && argc == 3) {
    status = screenshot(display, argv[2]);
  } else {
    std::fprintf(stderr, "x11_probe: bad arguments\n");
    status = 2;
  }
  XCloseDisplay(display);
  return status;
}
