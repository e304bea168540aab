// A pull must never hand out a server time that a row still being written was stamped
// before: otherwise that row, committed just after, is missed by every later pull.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <thread>

#include "backend/devserver/database.h"
#include "backend/tests/devserver_process.h"
#include "common/json.h"

namespace penlore::backend {
namespace {

using nlohmann::json;

std::unique_ptr<Database> connectTo(const testing::DevserverProcess& server) {
  SqlError error;
  auto db = Database::connect("host=" + (server.dataDirectory() / "run").string() +
                                  " port=5432 user=postgres dbname=postgres",
                              &error);
  EXPECT_NE(db, nullptr) << error.message;
  return db;
}

void actAs(Database& db, const std::string& userId) {
  ASSERT_TRUE(db.run("begin"));
  auto entered = db.run("select set_config('role', 'authenticated', true), set_config('request.jwt.claims', $1, true)",
                        {json{{"sub", userId}, {"role", "authenticated"}}.dump()});
  ASSERT_TRUE(entered) << entered.error.message;
}

TEST(PullConsistencyTest, PullWaitsForWritesInFlightAndMissesNothing) {
  testing::DevserverProcess server;
  auto signUp = server.call("POST", "/auth/v1/signup", R"({"email":"puller@example.com","password":"secret-1"})");
  ASSERT_EQ(signUp.status, 200) << signUp.body;
  std::string userId = signUp.json["user"]["id"];

  auto writer = connectTo(server);
  auto reader = connectTo(server);
  auto observer = connectTo(server);
  ASSERT_TRUE(writer && reader && observer);

  actAs(*writer, userId);
  auto written = writer->run(
      "select public.bulk_upsert_with_conflict_resolution('projects', "
      "'[{\"id\":\"project-late\",\"name\":\"Late\",\"is_private\":true,\"user_id\":\"u\",\"local_modified_at\":1}]')");
  ASSERT_TRUE(written) << written.error.message;

  SqlOutcome pulled;
  std::thread pull([&] {
    actAs(*reader, userId);
    pulled = reader->run("select public.get_changes_since($1, '1970-01-01T00:00:00Z')::text", {userId});
    (void)reader->run("commit");
  });

  // Wait (bounded) until the pull is queued behind the uncommitted write, then commit it.
  bool waiting = false;
  for (int i = 0; i < 600 && !waiting; ++i) {
    auto locks = observer->run("select count(*) from pg_locks where locktype = 'advisory' and not granted");
    waiting = locks && locks.rows.scalar() == SqlValue("1");
    if (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(waiting) << "the pull did not wait for the write in flight";
  ASSERT_TRUE(writer->run("commit"));
  pull.join();

  ASSERT_TRUE(pulled) << pulled.error.message;
  auto changes = common::parseJson(pulled.rows.scalar().value_or("{}"));
  ASSERT_TRUE(changes.ok());
  ASSERT_EQ((*changes)["projects"].size(), 1u) << "the row committed while the pull waited is in it";
  EXPECT_EQ((*changes)["projects"][0]["id"], "project-late");

  // And the next pull, from the returned server time, has nothing left to catch up.
  actAs(*reader, userId);
  auto next = reader->run("select jsonb_array_length(public.get_changes_since($1, $2) -> 'projects')",
                          {userId, (*changes)["server_time"].get<std::string>()});
  (void)reader->run("commit");
  ASSERT_TRUE(next) << next.error.message;
  EXPECT_EQ(next.rows.scalar(), SqlValue("0"));
}

}  // namespace
}  // namespace penlore::backend
