// Preloaded (LD_PRELOAD) by bench/desktop_start.sh into both programs it compares, so that both
// detect their first painted text the same way: every WebKitUserContentManager the program
// creates gets the script below, and the first report is printed on standard error as
//   desktop_start: painted after N ms
// counted from BENCH_START_EPOCH (the launcher's clock in microseconds of the epoch just before it
// ran the program, as $EPOCHREALTIME gives it without its decimal point).
// The script checks on every animation frame for a text node holding BENCH_PAINT_TEXT inside an
// editable element, in the viewport and not covered (the element at its centre is inside that
// editable element); the frame after the one in which it was found has painted it, and reports.

#include <dlfcn.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr const char* kHandler = "penloreBenchPaint";

constexpr const char* kScript = R"JS(
(function () {
  var wanted = __TEXT__;
  function shown() {
    var roots = document.querySelectorAll('[contenteditable]:not([contenteditable="false"])');
    for (var i = 0; i < roots.length; i++) {
      var walker = document.createTreeWalker(roots[i], NodeFilter.SHOW_TEXT);
      for (var node = walker.nextNode(); node; node = walker.nextNode()) {
        if (node.nodeValue.indexOf(wanted) < 0) continue;
        var range = document.createRange();
        range.selectNodeContents(node);
        var r = range.getBoundingClientRect();
        if (r.width <= 0 || r.height <= 0 || r.bottom <= 0 || r.right <= 0 ||
            r.top >= innerHeight || r.left >= innerWidth) continue;
        var x = Math.min(innerWidth - 1, Math.max(0, r.left + Math.min(r.width, 40) / 2));
        var y = Math.min(innerHeight - 1, Math.max(0, (Math.max(r.top, 0) + Math.min(r.bottom, innerHeight)) / 2));
        var top = document.elementFromPoint(x, y);
        if (top && roots[i].contains(top)) return true;
      }
    }
    return false;
  }
  function poll() {
    if (!shown()) return requestAnimationFrame(poll);
    requestAnimationFrame(function () {
      window.webkit.messageHandlers.penloreBenchPaint.postMessage("painted");
    });
  }
  requestAnimationFrame(poll);
})();
)JS";

bool reported = false;

std::string jsonString(const char* text) {
  std::string out = "\"";
  for (const char* p = text; *p; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

void onPainted(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer) {
  if (reported) return;
  reported = true;
  const char* start = std::getenv("BENCH_START_EPOCH");
  const double ms = start ? static_cast<double>(g_get_real_time() - std::strtoll(start, nullptr, 10)) / 1000.0 : -1.0;
  std::fprintf(stderr, "desktop_start: painted after %.1f ms\n", ms);
  std::fflush(stderr);
}

void install(WebKitUserContentManager* manager) {
  const char* wanted = std::getenv("BENCH_PAINT_TEXT");
  if (!manager || !wanted || !*wanted) return;
  std::string source = kScript;
  source.replace(source.find("__TEXT__"), 8, jsonString(wanted));
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
  g_signal_connect(manager, "script-message-received::penloreBenchPaint", G_CALLBACK(onPainted), nullptr);
  webkit_user_content_manager_register_script_message_handler(manager, kHandler);
}

// The processes WebKit starts do not need the probe.
__attribute__((constructor)) void forgetPreload() { unsetenv("LD_PRELOAD"); }

}  // namespace

extern "C" WebKitUserContentManager* webkit_user_content_manager_new(void) {
  using Create = WebKitUserContentManager* (*)();
  static const auto create = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "webkit_user_content_manager_new"));
  WebKitUserContentManager* manager = create ? create() : nullptr;
  install(manager);
  return manager;
}
