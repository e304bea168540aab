// A small X11 client for the desktop smoke test (no window manager is needed):
//   x11_probe list                   mapped top-level windows: "<id> <width>x<height> <title>"
//   x11_probe count TITLE            number of mapped top-level windows titled TITLE or "... / TITLE"
//   x11_probe wait TITLE MS          waits up to MS for one, prints "<width>x<height>"
//   x11_probe close TITLE            sends WM_DELETE_WINDOW to each, as a close button does
//   x11_probe screenshot FILE.png    the whole screen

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

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: x11_probe list|count|wait|close|screenshot ...\n");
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
  } else if (command == "screenshot" && argc == 3) {
    status = screenshot(display, argv[2]);
  } else {
    std::fprintf(stderr, "x11_probe: bad arguments\n");
    status = 2;
  }
  XCloseDisplay(display);
  return status;
}
