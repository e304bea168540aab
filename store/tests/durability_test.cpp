// A process that is killed while saving must leave every save it reported as done.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <set>
#include <sstream>

#include "common/key_value_store.h"
#include "common/log.h"
#include "store/database.h"
#include "store/record_service.h"
#include "store/sync_queue.h"
#include "store/tests/store_helpers.h"

namespace penlore::store {
namespace {

using nlohmann::json;

// Child: saves a new scene and renames one project per round, reporting each finished round on
// the pipe, until it is killed.
[[noreturn]] void saveUntilKilled(const std::filesystem::path& dir, int firstRound, int out) {
  common::LogCapture quiet;
  common::ManualScheduler clock;
  auto opened = Database::open(dir, clock);
  if (!opened) _exit(2);
  SyncQueue queue(**opened, clock, nullptr);
  RecordService records(**opened, queue);
  for (int round = firstRound;; ++round) {
    bool ok = true;
    auto check = [&](common::Result<json> r) { ok = ok && r.ok(); };
    records.saveRecord("scenes", testing::sceneRecord("scene-" + std::to_string(round), "s", round),
                       check);
    records.saveRecord("projects",
                       {{"id", "project-1"}, {"name", "v" + std::to_string(round)},
                        {"isPrivate", true}, {"userId", "u"}},
                       check);
    if (!ok) _exit(3);
    clock.advance(100);  // lets the queue flush its buffer
    std::string line = std::to_string(round) + "\n";
    if (write(out, line.data(), line.size()) != static_cast<ssize_t>(line.size())) _exit(4);
  }
}

TEST(Durability, EverySaveReportedBeforeSigkillSurvives) {
  testing::TempDir dir;
  std::mt19937 random(std::random_device{}());
  int nextRound = 0;
  for (int kill = 0; kill < 4; ++kill) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(fds[0]);
      saveUntilKilled(dir.path(), nextRound, fds[1]);
    }
    close(fds[1]);
    // Let it run for a random number of rounds, then kill it wherever it is.
    const int wanted = std::uniform_int_distribution<int>(5, 150)(random);
    std::string received;
    int lines = 0;
    char buffer[256];
    while (lines < wanted) {
      ssize_t n = read(fds[0], buffer, sizeof buffer);
      ASSERT_GT(n, 0) << "the saving process stopped on its own";
      received.append(buffer, static_cast<std::size_t>(n));
      lines = static_cast<int>(std::count(received.begin(), received.end(), '\n'));
    }
    usleep(std::uniform_int_distribution<int>(0, 3000)(random));
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    // Reports written before the kill are still in the pipe.
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) received.append(buffer, n);
    close(fds[0]);

    std::vector<int> reported;
    std::istringstream in(received.substr(0, received.rfind('\n') + 1));
    for (int round; in >> round;) reported.push_back(round);
    ASSERT_FALSE(reported.empty());

    common::ManualScheduler clock;
    auto db = Database::open(dir.path(), clock);
    ASSERT_TRUE(db.ok()) << db.errorMessage();
    for (int round : reported) {
      auto scene = (*db)->findById("scenes", "scene-" + std::to_string(round));
      ASSERT_TRUE(scene.ok() && scene->has_value()) << "lost scene of round " << round;
    }
    auto project = (*db)->findById("projects", "project-1");
    ASSERT_TRUE(project.ok() && project->has_value());
    const int lastName = std::stoi((**project)["name"].get<std::string>().substr(1));
    EXPECT_GE(lastName, reported.back()) << "the last reported rename was lost";
    // Every reported round flushed its queue items before it was reported.
    std::set<std::string> queued;
    auto items = (*db)->find("sync_queue");
    ASSERT_TRUE(items.ok());
    for (const auto& item : *items) queued.insert(item["documentId"].get<std::string>());
    for (int round : reported) {
      ASSERT_TRUE(queued.count("scene-" + std::to_string(round))) << "lost queue item " << round;
    }
    nextRound = lastName + 1;
    ASSERT_TRUE((*db)->close().ok());
  }
}

}  // namespace
}  // namespace penlore::store
