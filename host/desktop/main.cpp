// penlore: the desktop host. Takes no options; a second launch focuses the running window.
//
// Start-up order: the facilities (single instance with its focus handler, window state, a
// start-up step that does nothing); the application context built on its own named thread with
// an 8 MiB stack; single-instance claim (a second launch calls the first and ends with status 0);
// window state read; the main window created, loaded, restored and tracked; the event loop; at
// exit the window state saved and the bus name released.

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/log.h"
#include "common/paths.h"
#include "common/scheduler.h"
#include "host/content_security_policy.h"
#include "host/desktop/content_scheme.h"
#include "host/desktop/dark_preference.h"
#include "host/desktop/desktop_host.h"
#include "host/desktop/file_chooser.h"
#include "host/desktop/single_instance.h"
#include "host/embedded_content.h"
#include "host/host_settings.h"
#include "host/resource_table.h"
#include "workspace/app.h"
#include "workspace/commands.h"
#include "workspace/export_targets.h"
#include "workspace/first_screen.h"
#include "workspace/initializer.h"

namespace {

using namespace penlore;

constexpr std::size_t kContextStackBytes = 8388608;  // 8 MiB

// What the context thread builds: the compiled-in configuration and the content table.
struct ApplicationContext {
  std::unique_ptr<host::EmbeddedContent> content;
};

struct ContextJob {
  std::optional<ApplicationContext> context;
  std::string failure;
};

void* buildContext(void* data) {
  auto* job = static_cast<ContextJob*>(data);
  try {
    const host::ResourceTable& table = host::ResourceTable::embedded();
    if (!table.contains("/index.html")) throw std::runtime_error("the content table has no index.html");
    ApplicationContext context;
    context.content = std::make_unique<host::EmbeddedContent>(table, host::contentSecuritySettings());
    job->context = std::move(context);
  } catch (const std::exception& e) {
    job->failure = e.what();
  } catch (...) {
    job->failure = "unknown error";
  }
  return nullptr;
}

ApplicationContext buildContextOnItsOwnThread() {
  ContextJob job;
  pthread_attr_t attributes;
  pthread_t thread;
  if (pthread_attr_init(&attributes) != 0 ||
      pthread_attr_setstacksize(&attributes, kContextStackBytes) != 0 ||
      pthread_create(&thread, &attributes, buildContext, &job) != 0) {
    std::fputs("fatal runtime error: unable to create thread with 8MiB stack\n", stderr);
    std::abort();
  }
  pthread_setname_np(thread, "penlore-context");
  pthread_attr_destroy(&attributes);
  pthread_join(thread, nullptr);
  if (!job.context) {
    std::fprintf(stderr,
                 "thread 'penlore-context' panicked: generated application context failed during "
                 "creation: %s\n",
                 job.failure.c_str());
    std::exit(101);
  }
  return std::move(*job.context);
}

std::string workingDirectoryText() {
  std::vector<char> buffer(4096);
  if (!::getcwd(buffer.data(), buffer.size())) return "";
  std::string cwd = buffer.data();
  return g_utf8_validate(cwd.data(), static_cast<gssize>(cwd.size()), nullptr) ? cwd : "";
}

[[noreturn]] void fatalRunError(const char* what) {
  std::fprintf(stderr, "error while running penlore application: %s\n", what);
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  const std::int64_t startMicros = g_get_monotonic_time();
  // 1. The facilities.
  host::SingleInstance singleInstance(common::kApplicationId);
  host::WindowStateKeeper windowState(common::configDirectory(), host::kStateAll);
  std::unique_ptr<host::DesktopHost> desktop;
  auto startUpStep = [] {};  // the program's own start-up step does nothing

  // 2. The application context, on its own thread.
  ApplicationContext context = buildContextOnItsOwnThread();

  // 3a. Single instance.
  const auto claim = singleInstance.claim([&desktop] {
    if (desktop) desktop->focusMainWindow();
  });
  if (claim == host::SingleInstance::Claim::AlreadyRunning) {
    singleInstance.notifyRunningInstance(std::vector<std::string>(argv, argv + argc),
                                         workingDirectoryText());
    return 0;
  }

  // The window's X11 class and Wayland application id name the installed desktop entry
  // (com.vantrel.penlore.desktop), so the shell finds its icon and groups its windows.
  // GTK takes the class from the program name at initialisation, capitalised; it is set after.
  g_set_prgname("com.vantrel.penlore");
  if (!gtk_init_check(&argc, &argv)) fatalRunError("cannot open the display");
  gdk_set_program_class("com.vantrel.penlore");

  // 3b. Window state.
  windowState.load();

  // The workspace behind the bridge.
  auto app = std::make_unique<workspace::App>(std::make_unique<common::GLibScheduler>());
  workspace::AppOptions options;
  options.dataDirectory = common::dataDirectory();
  options.configDirectory = common::configDirectory();
  options.desktopMode = true;
  options.cloud.origin = host::kContentOrigin;
  auto initializer = std::make_unique<workspace::AppInitializer>(*app, options);
  workspace::registerCommands(*app, *initializer);
  // The PDF export asks where to save in the desktop's own dialog.
  workspace::registerInterchangeCommands(*app, *initializer, {nullptr, host::nativeSaveDialog([&desktop] {
    return desktop ? GTK_WINDOW(desktop->window()) : nullptr;
  })});
  context.content->setFirstScreen([&initializer] { return initializer ? workspace::firstScreenElement(*initializer) : std::string(); });
  // The desktop's dark preference, which the "system" theme follows while the window is open.
  host::DarkPreference darkPreference([&initializer](bool dark) {
    if (initializer) initializer->setSystemDark(dark);
  });

  // 4. The main window.
  desktop = std::make_unique<host::DesktopHost>(*app, *context.content, windowState);
  if (const char* trace = g_getenv("PENLORE_TRACE_STARTUP"); trace && *trace) {
    desktop->traceStartup(startMicros, g_strcmp0(trace, "exit") == 0);
  }
  desktop->createMainWindow([&initializer](std::function<void()> quit) {
    initializer->teardown(std::move(quit));
  });
  initializer->start();
  // A termination request closes the window the ordinary way, so nothing is lost.
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    g_unix_signal_add(signal, +[](gpointer data) -> gboolean {
      static_cast<host::DesktopHost*>(data)->requestClose();
      return G_SOURCE_CONTINUE;
    }, desktop.get());
  }

  // 5. The program's own start-up step.
  startUpStep();

  // 6. The event loop, until the main window is closed.
  gtk_main();

  // 7. Save the window state and release the name.
  windowState.save();
  desktop.reset();
  initializer.reset();
  app.reset();
  singleInstance.release();
  return 0;
}
