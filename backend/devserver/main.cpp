// penlore-devserver: a local backend speaking the hosted service's HTTP dialect over a private
// PostgreSQL cluster. Prints PENLORE_BACKEND_URL=... and PENLORE_BACKEND_KEY=... once ready
// and stops its database when it ends (also on SIGTERM and SIGINT).

#include <glib-unix.h>
#include <glib.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "backend/devserver/database.h"
#include "backend/devserver/dev_server.h"
#include "backend/devserver/migrations.h"
#include "backend/devserver/postgres_cluster.h"
#include "backend/devserver/server_settings.h"
#include "backend/devserver/sql_location.h"
#include "common/log.h"

namespace fs = std::filesystem;
using namespace penlore::backend;

namespace {

const char* kUsage =
    "Usage: penlore-devserver [--data DIR] [--no-sync] [--port N] [--llm-upstream URL] [--migrations DIR]\n"
    "  --data DIR        keep the database in DIR (default: a fresh temporary directory,\n"
    "                    removed at exit)\n"
    "  --no-sync         do not fsync database writes (throw-away data; always so without --data)\n"
    "  --exit-with-parent  stop (as on SIGTERM) when the process that started us ends, so a\n"
    "                    killed test harness leaves no server behind\n"
    "  --port N          listen on 127.0.0.1:N (default: a free port)\n"
    "  --llm-upstream URL  the OpenAI-compatible base address the llm-proxy function forwards to\n"
    "                    (also PENLORE_LLM_UPSTREAM; PENLORE_LLM_API_KEY and PENLORE_LLM_MODEL go with it)\n"
    "  --migrations DIR  SQL migrations to apply (default: the installed share/penlore/backend/\n"
    "                    migrations, else backend/supabase/migrations of the source tree)\n"
    "Environment: PENLORE_DEVSERVER_TOKEN_TTL (seconds), PENLORE_DEVSERVER_FAIL_RATE (0..1,\n"
    "share of /rest requests answered 500), PENLORE_DEVSERVER_SEED (makes those failures\n"
    "repeatable), PENLORE_DEVSERVER_DELAY_MS (delay of every answer),\n"
    "PENLORE_DEVSERVER_ANTISPAM_SQUARINGS (work of each feedback anti-spam challenge).\n"
    "Prints the backend's and the feedback services' settings (PENLORE_FEEDBACK_URL, ...).\n";

// Returns the exit code so callers can log and leave in one statement. Failures while starting or
// running give 1; a bad command line gives 2.
int fail(const std::string& message) {
  penlore::common::logError("[Devserver] " + message);
  return 1;
}

// Keeps the source installed after a signal, because cleanupLoop later removes it by its id.
gboolean quitLoop(gpointer loop) {
  g_main_loop_quit(static_cast<GMainLoop*>(loop));
  return G_SOURCE_CONTINUE;
}

// Deletes the directory when run returns by any path. An empty path means the data directory is
// the user's own and stays. Errors are swallowed through ec, since a destructor should not throw.
struct TemporaryDirectory {
  fs::path path;
  ~TemporaryDirectory() {
    if (path.empty()) return;
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// Starts things in the order they depend on each other: arguments, environment, data directory,
// signals, stored settings, cluster, migrations, server. It takes them down in reverse, so a new
// early return must undo whatever exists by then.
int run(int argc, char** argv) {
  fs::path dataDirectory;
  const BackendSql sql = locateBackendSql(currentExecutable(), PENLORE_DEVSERVER_INSTALLED_SQL,
                                          {PENLORE_DEVSERVER_BOOTSTRAP_SQL, PENLORE_BACKEND_MIGRATIONS_DIR});
  fs::path migrations = sql.migrationsDirectory;
  const fs::path bootstrap = sql.bootstrapFile;
  int port = 0;
  bool noSync = false;
  bool exitWithParent = false;
  std::string llmUpstream;
  // Noted before anything else can take time, so that the later check can tell whether the parent
  // has since ended.
  pid_t parent = getppid();
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Consumes the next argument by advancing the loop's own i. Exiting directly is fine here
    // because no directory, loop or process has been created yet.
    auto value = [&](const char* name) -> std::string {
      if (i + 1 >= argc) {
        std::cerr << name << " needs a value\n" << kUsage;
        std::exit(2);
      }
      return argv[++i];
    };
    if (arg == "--data") dataDirectory = value("--data");
    else if (arg == "--no-sync") noSync = true;
    else if (arg == "--exit-with-parent") exitWithParent = true;
    else if (arg == "--migrations") migrations = value("--migrations");
    else if (arg == "--llm-upstream") llmUpstream = value("--llm-upstream");
    else if (arg == "--port") {
      std::string text = value("--port");
      char* end = nullptr;
      long parsed = std::strtol(text.c_str(), &end, 10);
      // The end checks refuse an empty value and trailing text such as "80x". A number too large
      // for long is clamped by strtol and then fails the range test.
      if (end == text.c_str() || *end != '\0' || parsed < 0 || parsed > 65535) {
        std::cerr << "--port must be a number from 0 to 65535\n";
        return 2;
      }
      port = static_cast<int>(parsed);
    } else if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    } else {
      std::cerr << "Unknown argument: " << arg << "\n" << kUsage;
      return 2;
    }
  }

  // Parsed into a separate object first, so a malformed variable stops the program before any
  // directory or database is touched.
  ServerSettings environment;
  if (auto status = applyEnvironment(environment); !status) return fail(status.errorMessage());

  // Declared before the cluster and therefore destroyed after it, so the files are removed only
  // once their server object is gone.
  TemporaryDirectory temporary;
  bool durable = !noSync;
  if (dataDirectory.empty()) {
    const char* tmp = g_get_tmp_dir();
    std::string pattern = (fs::path(tmp) / "penlore-devserver-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so pattern holds the real name afterwards.
    if (mkdtemp(pattern.data()) == nullptr) return fail("Cannot create a temporary directory in " + std::string(tmp));
    dataDirectory = pattern;
    temporary.path = dataDirectory;
    durable = false;
  }

  // Signals are watched from the start, so a stop request during start-up is honoured.
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  // A signal that comes before the loop runs stays pending in its source and is dispatched once
  // g_main_loop_run starts, so start-up finishes its current work and then stops in the normal
  // way.
  guint signalSources[] = {g_unix_signal_add(SIGTERM, quitLoop, loop), g_unix_signal_add(SIGINT, quitLoop, loop),
                           g_unix_signal_add(SIGHUP, quitLoop, loop)};
  if (exitWithParent) {
    // The death signal covers only a parent that ends after this call, so the parent's id is
    // compared afterwards to catch one that ended earlier. Both follow the signal sources above,
    // so SIGTERM leads to an orderly stop instead of killing the process.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) kill(getpid(), SIGTERM);  // the parent was already gone
  }
  // Writing to a closed connection now fails with an error instead of ending the process and
  // skipping the database shutdown.
  signal(SIGPIPE, SIG_IGN);
  // Every return after the loop is created has to call this.
  auto cleanupLoop = [&] {
    for (guint source : signalSources) g_source_remove(source);
    g_main_loop_unref(loop);
  };

  auto stored = loadOrCreateSettings(dataDirectory);
  if (!stored) {
    cleanupLoop();
    return fail("Cannot prepare settings: " + stored.errorMessage());
  }
  ServerSettings settings = *stored;
  // loadOrCreateSettings fills in only the secret and the key, so each value read from the
  // environment is copied over by hand. A new variable needs a line here too.
  settings.tokenTtlSeconds = environment.tokenTtlSeconds;
  settings.failRate = environment.failRate;
  settings.delayMs = environment.delayMs;
  settings.seed = environment.seed;
  settings.antiSpamSquarings = environment.antiSpamSquarings;

  PostgresCluster::Options options;
  options.directory = dataDirectory;
  options.durable = durable;
  auto cluster = PostgresCluster::start(options);
  if (!cluster) {
    cleanupLoop();
    return fail("Cannot start PostgreSQL: " + cluster.errorMessage());
  }

  // Failures inside the block set code instead of returning, so the cluster is stopped on every
  // path. The block also ends the server and the database connection before that stop.
  int code = 0;
  {
    SqlError error;
    auto db = Database::connect((*cluster)->connectionString(), &error);
    if (!db) {
      code = fail("Cannot connect to PostgreSQL: " + error.message);
    } else if (auto migrated = applyMigrations(*db, bootstrap, migrations); !migrated) {
      code = fail(migrated.errorMessage());
    } else {
      DevServer server(*db, settings);
      if (!llmUpstream.empty()) server.setLlmUpstream(llmUpstream);
      auto listening = server.listen(port);
      if (!listening) {
        code = fail(listening.errorMessage());
      } else {
        std::printf("PENLORE_BACKEND_URL=%s\nPENLORE_BACKEND_KEY=%s\n", server.baseUrl().c_str(),
                    settings.publishableKey.c_str());
        if (FeedbackServices* feedback = server.feedback())
          std::printf("PENLORE_FEEDBACK_URL=%s%s\nPENLORE_FEEDBACK_FORM_ID=%s\nPENLORE_ANTISPAM_URL=%s%s\nPENLORE_ANTISPAM_KEY=%s\n",
                      server.baseUrl().c_str(), kFeedbackPath, feedback->formId().c_str(), server.baseUrl().c_str(),
                      kAntiSpamPath, feedback->siteKey().c_str());
        // Output to a pipe is fully buffered, so without the flush a program waiting for these
        // lines would not see them while the loop runs.
        std::fflush(stdout);
        penlore::common::logInfo("[Devserver] Serving " + server.baseUrl() + " with data in " +
                                 dataDirectory.string());
        // GLib takes a plain function pointer, so the callback cannot capture and gets its state
        // through this struct, which outlives the loop.
        struct Watch {
          PostgresCluster* cluster;
          GMainLoop* loop;
          bool died = false;
        } watch{cluster->get(), loop};
        // Polls once a second, so a database that dies ends the server with code 1 soon after
        // instead of leaving it serving errors.
        guint watchSource = g_timeout_add_seconds(
            1,
            [](gpointer data) -> gboolean {
              auto* w = static_cast<Watch*>(data);
              if (w->cluster->running()) return G_SOURCE_CONTINUE;
              penlore::common::logError("[Devserver] PostgreSQL exited unexpectedly");
              w->died = true;
              g_main_loop_quit(w->loop);
              return G_SOURCE_REMOVE;
            },
            &watch);
        g_main_loop_run(loop);
        // After a death the callback has already removed its own source. Otherwise it must be
        // removed here, because it points at watch, which is about to go out of scope.
        if (watch.died) code = 1;
        else g_source_remove(watchSource);
        penlore::common::logInfo("[Devserver] Stopping");
        server.close();
      }
    }
  }
  (*cluster)->stop();
  cleanupLoop();
  return code;
}

}  // namespace

int main(int argc, char** argv) { return run(argc, argv); }
