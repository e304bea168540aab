// penlore-web: the same interface in a plain browser, served on 127.0.0.1 only.
//   penlore-web [--port N]      (or PENLORE_WEB_PORT=N; default: any free port)
// Prints the address to open, with this run's token, on standard output.

#include <glib-unix.h>
#include <glib.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "common/log.h"
#include "common/paths.h"
#include "common/scheduler.h"
#include "host/embedded_content.h"
#include "host/host_settings.h"
#include "host/resource_table.h"
#include "host/web/web_server.h"
#include "workspace/app.h"
#include "interchange/download_offers.h"
#include "workspace/commands.h"
#include "workspace/export_targets.h"
#include "workspace/first_screen.h"
#include "workspace/initializer.h"

namespace {

bool parsePort(const char* text, std::uint16_t& port) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (!text[0] || *end || value < 0 || value > 65535) return false;
  port = static_cast<std::uint16_t>(value);
  return true;
}

int usage() {
  std::fputs("usage: penlore-web [--port N]\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace penlore;
  host::WebServerOptions options;
  if (const char* env = std::getenv("PENLORE_WEB_PORT"); env && *env && !parsePort(env, options.port)) {
    std::fprintf(stderr, "penlore-web: PENLORE_WEB_PORT is not a port: %s\n", env);
    return 2;
  }
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--port" && i + 1 < argc) {
      if (!parsePort(argv[++i], options.port)) return usage();
    } else if (arg.rfind("--port=", 0) == 0) {
      if (!parsePort(arg.c_str() + 7, options.port)) return usage();
    } else {
      return usage();
    }
  }

  workspace::AppOptions appOptions;
  options.version = appOptions.version;
  host::EmbeddedContent content(host::ResourceTable::embedded(), host::contentSecuritySettings());
  auto app = std::make_unique<workspace::App>(std::make_unique<common::GLibScheduler>());
  auto server = std::make_unique<host::WebServer>(*app, content, options);
  if (auto started = server->start(); !started.ok()) {
    std::fprintf(stderr, "penlore-web: %s\n", started.errorMessage().c_str());
    return 1;
  }
  // Nothing is answered before the main loop runs, so the table is complete before any request.
  appOptions.dataDirectory = common::dataDirectory();
  appOptions.configDirectory = common::configDirectory();
  appOptions.desktopMode = false;
  appOptions.cloud.origin = server->origin();
  auto initializer = std::make_unique<workspace::AppInitializer>(*app, appOptions);
  workspace::registerCommands(*app, *initializer);
  {
    // Exports go to the browser as downloads, never into this machine's folders. The offers go
    // with the server and the command table, before the scheduler they time out on.
    auto downloads = std::make_shared<interchange::DownloadOffers>(app->scheduler());
    server->serveDownloads(downloads);
    workspace::registerInterchangeCommands(*app, *initializer, {downloads, {}});
    workspace::registerBackupCommands(*app, *initializer, downloads);
  }
  content.setFirstScreen([&initializer] { return initializer ? workspace::firstScreenElement(*initializer) : std::string(); });
  initializer->start();
  std::printf("Penlore is running at %s\n", server->address().c_str());
  std::fflush(stdout);

  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  struct Stop {
    workspace::AppInitializer* initializer;
    host::WebServer* server;
    GMainLoop* loop;
  } stop{initializer.get(), server.get(), loop};
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    g_unix_signal_add(signal, +[](gpointer data) -> gboolean {
      auto* s = static_cast<Stop*>(data);
      // The pages say at once that Penlore has stopped; what they sent is written below.
      s->server->closeBridges();
      s->initializer->teardown([loop = s->loop] { g_main_loop_quit(loop); });
      return G_SOURCE_CONTINUE;
    }, &stop);
  }
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
  common::logInfo("[WebHost] Stopped");
  server.reset();       // its bridge sessions go before the App they talk to
  initializer.reset();  // writes pending edits and closes the database
  app.reset();
  return 0;
}
