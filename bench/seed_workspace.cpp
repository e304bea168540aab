// Seeds the data folder of XDG_DATA_HOME / XDG_CONFIG_HOME (as the application finds them) with a
// large workspace for the browser benchmarks: 50 projects of 20 scripts with 200 scenes and 10
// characters each, owned by this machine's anonymous user, in a tree order the user's preferences
// keep, the first listed project open in the tree, and its first listed script a 200-page
// screenplay (3,000 blocks) stored with its content and the records its extraction derives.
// Prints what the benchmark looks for, as one JSON object:
//   {"projects":[names in tree order],"openProject":name,"openProjectScripts":[titles],
//    "longScript":title,"longScriptBlocks":3000}
//   seed_workspace [--blocks N] [--projects N] [--scripts N] [--last-open] [--text FILE]
//     --projects, --scripts   a smaller workspace (projects, scripts in each)
//     --last-open             the long script is the one the user had open last (reopened at start)
//     --text FILE             writes the long script's text there, one block a line

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "account/auth_service.h"
#include "bench/screenplay_generator.h"
#include "bench/workspace_seed.h"
#include "common/ids.h"
#include "common/key_value_store.h"
#include "common/log.h"
#include "common/paths.h"
#include "common/real_time.h"
#include "editor/entity_calculator.h"
#include "editor/stored_form.h"
#include "store/content_manager.h"
#include "store/database.h"
#include "store/database_provider.h"
#include "store/projects_store.h"
#include "store/record_service.h"
#include "store/script_integration.h"
#include "store/script_service.h"
#include "store/script_store.h"
#include "store/sync_queue.h"

namespace {

using namespace penlore;
using nlohmann::json;

constexpr const char* kLongScriptTitle = "The Long Night (200 pages)";

// The anonymous id the application will find on this machine (made the way it makes one).
std::string anonymousUserId(common::KeyValueStore& storage) {
  if (auto stored = storage.get(account::kAnonymousUserIdKey); stored && !stored->empty()) return *stored;
  std::string id = common::randomRecordId("user");
  if (auto saved = storage.set(account::kAnonymousUserIdKey, id); !saved.ok()) {
    throw std::runtime_error("could not store the anonymous id: " + saved.errorMessage());
  }
  return id;
}

template <typename T>
T waitFor(common::ManualScheduler& clock, common::Result<T>& result, bool& done, const char* what) {
  if (!common::runInRealTime(clock, [&] { return done; }, std::chrono::seconds(60)) || !result.ok()) {
    throw std::runtime_error(std::string(what) + " failed" + (done ? ": " + result.errorMessage() : ""));
  }
  return result.value();
}

struct SeedOptions {
  std::size_t blocks = 3000;
  bench::WorkspaceShape shape;
  bool lastOpen = false;
  std::string textFile;
};

json seed(const SeedOptions& options) {
  const std::size_t blocks = options.blocks;
  common::ManualScheduler clock(common::wallClockMillis());
  common::KeyValueStore storage(common::keyValueStoreFile());
  const std::string userId = anonymousUserId(storage);

  store::DatabaseProvider provider(common::dataDirectory(), clock);
  auto opened = provider.get();
  if (!opened) throw std::runtime_error("could not open the database: " + opened.errorMessage());
  store::Database& db = *opened.value();
  json out;
  {
    store::SyncQueue queue(db, clock, &storage);
    store::RecordService records(db, queue);
    const bench::SeededWorkspace seeded = bench::seedWorkspace(db, userId, options.shape);

    // The long script's content goes the way the editor's saves take it (compressed by the
    // content manager), then the records its extraction derives replace the generic ones.
    const std::string longId = seeded.scriptIds.front().front();
    const editor::Document document = bench::generateScreenplay(blocks);
    const std::string content = editor::writeStoredDocument(document);
    if (!options.textFile.empty()) {
      std::ofstream text(options.textFile);
      for (std::size_t i = 0; i < document.size(); ++i) text << document.block(i).text() << '\n';
      if (!text.flush()) throw std::runtime_error("could not write " + options.textFile);
    }
    store::ContentManager contentManager;
    store::ScriptStore scripts;
    store::ProjectsStore projects;
    store::ScriptService service(clock, records, contentManager, scripts, projects);
    editor::EntityCalculator calculator(clock);
    store::ScriptIntegration integration(clock, service, scripts, projects, calculator);
    bool saved = false;
    common::Result<json> savedScript(common::Error{"not saved"});
    service.saveScript(json{{"id", longId}, {"title", kLongScriptTitle}, {"content", content}},
                       [&](common::Result<json> r) { savedScript = std::move(r), saved = true; });
    waitFor(clock, savedScript, saved, "saving the long script");
    bool derived = false;
    integration.saveEntities(longId, editor::calculateEntities(content, longId), [&](common::Status) { derived = true; });
    if (!common::runInRealTime(clock, [&] { return derived && integration.writesInFlight() == 0; }, std::chrono::seconds(60))) {
      throw std::runtime_error("writing the long script's records did not finish");
    }

    // The user's preferences: the tree order, the first listed project open.
    bool prefsSaved = false;
    common::Result<json> prefs(common::Error{"not saved"});
    json preferences{{"id", "prefs-" + userId},
                     {"userId", userId},
                     {"uiOrder", seeded.treeOrder.dump()},
                     {"openProjectIds", json::array({seeded.projectIds.front()})},
                     {"privateSectionOpen", true}};
    if (options.lastOpen) preferences["activeScriptId"] = longId;
    records.saveUserPreferences(preferences,
                                [&](common::Result<json> r) { prefs = std::move(r), prefsSaved = true; });
    waitFor(clock, prefs, prefsSaved, "saving the preferences");
    (void)queue.flush();

    json openScripts = seeded.scriptTitles.front();
    openScripts[0] = kLongScriptTitle;
    out = {{"projects", seeded.projectNames},
           {"openProject", seeded.projectNames.front()},
           {"openProjectScripts", openScripts},
           {"longScript", kLongScriptTitle},
           {"longScriptBlocks", blocks}};
  }
  if (auto closed = provider.close(); !closed.ok()) throw std::runtime_error("closing: " + closed.errorMessage());
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  SeedOptions options;
  for (int i = 1; i < argc; ++i) {
    const bool hasValue = i + 1 < argc;
    if (std::strcmp(argv[i], "--blocks") == 0 && hasValue) {
      options.blocks = std::strtoul(argv[++i], nullptr, 10);
    } else if (std::strcmp(argv[i], "--projects") == 0 && hasValue) {
      options.shape.projects = std::max(1, std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "--scripts") == 0 && hasValue) {
      options.shape.scriptsPerProject = std::max(1, std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "--last-open") == 0) {
      options.lastOpen = true;
    } else if (std::strcmp(argv[i], "--text") == 0 && hasValue) {
      options.textFile = argv[++i];
    } else {
      std::cerr << "seed_workspace: unknown argument " << argv[i] << std::endl;
      return 2;
    }
  }
  try {
    json out;
    {
      common::LogCapture quiet;
      out = seed(options);
    }
    std::cout << out.dump() << std::endl;
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "seed_workspace: " << e.what() << std::endl;
    return 1;
  }
}
