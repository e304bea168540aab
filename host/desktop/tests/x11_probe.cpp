// A small X11 client for the desktop smoke test (no window manager is needed):
//   x11_probe list                   mapped top-level windows: "<id> <width>x<height> <title>"
//   x11_probe count TITLE            mapped top-level windows titled TITLE or "... / TITLE"
//   x11_probe wait TITLE MS          waits up to MS for one, prints "<width>x<height>"
//   x11_probe close TITLE            sends WM_DELETE_WINDOW to each, as a close button does
//   x11_probe screenshot FILE.png [TITLE]
//                                    the whole screen, or only the window titled TITLE
//   x11_probe shade TITLE X Y W H    mean colour of that rectangle of the window: "#rrggbb"
//   x11_probe wait-shade TITLE X Y W H light|dark MS
//                                    waits up to MS for that rectangle to be light (every channel
//                                    at least 0xfc) or dark (every channel at most 0x1e); prints
//                                    the last mean colour either way. The window's own GTK
//                                    background (#f6f5f4, or #353535 dark) is neither.
//   x11_probe wait-ink TITLE X Y W H MIN MS
//                                    waits up to MS for at least MIN pixels of that rectangle to be
//                                    ink (every channel at most 0x40): text drawn in the light
//                                    appearance's full foreground (#0a0a0a), as the script's lines
//                                    and the open script's tree row are. Secondary text (70% or
//                                    muted), placeholders and panel backgrounds are paler. The
//                                    count must also hold over three reads 100 ms apart, so a frame
//                                    still being laid out does not pass. Prints the last count
//                                    either way.
//   x11_probe wait-title TITLE EXACT MS
//                                    waits up to MS for a window of TITLE (as in count) to be
//                                    titled EXACT; prints the last title seen either way
//   x11_probe resize TITLE W H MS    resizes the window to W x H and waits up to MS until it has
//                                    that size; prints "<width>x<height>" as last seen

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

int screenshot(Display* display, Window window, const char* file) {
  XWindowAttributes attributes;
  XGetWindowAttributes(display, window, &attributes);
  XImage* image =
      XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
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

// Calls fn with each pixel of a rectangle in window coordinates, read from the window's own pixels.
template <typename Fn>
bool eachPixel(Display* display, Window window, int x, int y, int width, int height, Fn fn) {
  XImage* image = XGetImage(display, window, x, y, width, height, AllPlanes, ZPixmap);
  if (!image) return false;
  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column) {
      const unsigned long pixel = XGetPixel(image, column, row);
      fn(Rgb{static_cast<int>((pixel & image->red_mask) >> __builtin_ctzl(image->red_mask)),
             static_cast<int>((pixel & image->green_mask) >> __builtin_ctzl(image->green_mask)),
             static_cast<int>((pixel & image->blue_mask) >> __builtin_ctzl(image->blue_mask))});
    }
  }
  XDestroyImage(image);
  return true;
}

bool meanColour(Display* display, Window window, int x, int y, int width, int height, Rgb* out) {
  unsigned long long r = 0, g = 0, b = 0;
  auto add = [&](const Rgb& c) {
    r += c.r;
    g += c.g;
    b += c.b;
  };
  if (!eachPixel(display, window, x, y, width, height, add)) return false;
  const unsigned long long n = static_cast<unsigned long long>(width) * height;
  *out = {static_cast<int>(r / n), static_cast<int>(g / n), static_cast<int>(b / n)};
  return true;
}

bool inkCount(Display* display, Window window, int x, int y, int width, int height, long* out) {
  long count = 0;
  if (!eachPixel(display, window, x, y, width, height, [&](const Rgb& c) {
        if (c.r <= 0x40 && c.g <= 0x40 && c.b <= 0x40) ++count;
      })) {
    return false;
  }
  *out = count;
  return true;
}

bool isShade(const Rgb& c, const std::string& shade) {
  if (shade == "light") return c.r >= 0xfc && c.g >= 0xfc && c.b >= 0xfc;
  return c.r <= 0x1e && c.g <= 0x1e && c.b <= 0x1e;
}

// Swallows BadMatch and friends while a window is unmapped or resized under the reader.
int ignoreErrors(Display*, XErrorEvent*) { return 0; }

// Runs step until it returns true, every 100 ms for up to ms (at least once).
template <typename Step>
bool retry(int ms, Step step) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    if (step()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    poll(nullptr, 0, 100);
  }
}

// A rectangle of a window, given on the command line as X Y W H.
struct Rect {
  int x, y, width, height;
};

Rect rectArgs(char** argv) {
  return {std::atoi(argv[0]), std::atoi(argv[1]), std::atoi(argv[2]), std::atoi(argv[3])};
}

bool holds(const TopWindow& w, const Rect& r) {
  return r.width > 0 && r.height > 0 && r.x >= 0 && r.y >= 0 && r.x + r.width <= w.width &&
         r.y + r.height <= w.height;
}

// Reads a rectangle of the first window titled title into a value; false while there is none
// holding it.
template <typename Read>
bool readRect(Display* display, const char* title, const Rect& r, Read read) {
  auto found = titled(display, title);
  return !found.empty() && holds(found[0], r) && read(found[0].id);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: x11_probe list|count|wait|close|screenshot|shade|wait-shade|"
                         "wait-ink|wait-title|resize ...\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "x11_probe: no display\n");
    return 2;
  }
  XSetErrorHandler(ignoreErrors);
  const std::string command = argv[1];
  int status = 0;
  if (command == "list") {
    for (const auto& w : topWindows(display)) {
      std::printf("0x%lx %dx%d %s\n", w.id, w.width, w.height, w.title.c_str());
    }
  } else if (command == "count" && argc == 3) {
    std::printf("%zu\n", titled(display, argv[2]).size());
  } else if (command == "wait" && argc == 4) {
    std::string size;
    auto done = [&] {
      auto found = titled(display, argv[2]);
      if (found.empty()) return false;
      size = std::to_string(found[0].width) + "x" + std::to_string(found[0].height);
      return true;
    };
    status = retry(std::atoi(argv[3]), done) ? 0 : 1;
    if (status == 0) std::printf("%s\n", size.c_str());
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
    const Rect rect = rectArgs(argv + 3);
    const bool waiting = command == "wait-shade";
    bool read = false;
    Rgb last{};
    auto done = [&] {
      return readRect(display, argv[2], rect, [&](Window id) {
        if (!meanColour(display, id, rect.x, rect.y, rect.width, rect.height, &last)) {
          return false;
        }
        read = true;
        return !waiting || isShade(last, argv[7]);
      });
    };
    status = retry(waiting ? std::atoi(argv[8]) : 0, done) ? 0 : 1;
    if (read) std::printf("#%02x%02x%02x\n", last.r, last.g, last.b);
    else std::fprintf(stderr, "x11_probe: no window titled %s holding that rectangle\n", argv[2]);
  } else if (command == "wait-ink" && argc == 9) {
    const Rect rect = rectArgs(argv + 3);
    const long minimum = std::atol(argv[7]);
    bool read = false;
    long last = 0;
    int steady = 0;
    auto done = [&] {
      return readRect(display, argv[2], rect, [&](Window id) {
        long count = 0;
        if (!inkCount(display, id, rect.x, rect.y, rect.width, rect.height, &count)) {
          return false;
        }
        steady = read && count == last ? steady + 1 : 0;
        last = count;
        read = true;
        return last >= minimum && steady >= 2;
      });
    };
    status = retry(std::atoi(argv[8]), done) ? 0 : 1;
    if (read) std::printf("%ld\n", last);
    else std::fprintf(stderr, "x11_probe: no window titled %s holding that rectangle\n", argv[2]);
  } else if (command == "wait-title" && argc == 5) {
    std::string last;
    auto done = [&] {
      for (const auto& w : titled(display, argv[2])) {
        last = w.title;
        if (last == argv[3]) return true;
      }
      return false;
    };
    status = retry(std::atoi(argv[4]), done) ? 0 : 1;
    std::printf("%s\n", last.c_str());
  } else if (command == "resize" && argc == 6) {
    const int width = std::atoi(argv[3]), height = std::atoi(argv[4]);
    auto found = titled(display, argv[2]);
    status = 1;
    if (!found.empty() && width > 0 && height > 0) {
      // Without a window manager the request is applied as it stands; the client then sees the
      // ConfigureNotify and lays itself out anew.
      XResizeWindow(display, found[0].id, static_cast<unsigned>(width),
                    static_cast<unsigned>(height));
      XFlush(display);
      XWindowAttributes attributes{};
      auto done = [&] {
        return XGetWindowAttributes(display, found[0].id, &attributes) &&
               attributes.width == width && attributes.height == height;
      };
      status = retry(std::atoi(argv[5]), done) ? 0 : 1;
      std::printf("%dx%d\n", attributes.width, attributes.height);
    } else {
      std::fprintf(stderr, "x11_probe: no window titled %s\n", argv[2]);
    }
  } else if (command == "screenshot" && argc == 3) {
    status = screenshot(display, DefaultRootWindow(display), argv[2]);
  } else if (command == "screenshot" && argc == 4) {
    auto found = titled(display, argv[3]);
    status = found.empty() ? 1 : screenshot(display, found[0].id, argv[2]);
    if (found.empty()) std::fprintf(stderr, "x11_probe: no window titled %s\n", argv[3]);
  } else {
    std::fprintf(stderr, "x11_probe: bad arguments\n");
    status = 2;
  }
  XCloseDisplay(display);
  return status;
}
