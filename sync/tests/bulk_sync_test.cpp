/*
 * Checks how a push is split into calls, ordered and tallied, and what a pull asks for, without a
 * server. A fake database records each call and keeps its completion, so a test starts bulkPush or
 * pullChanges, looks at the calls now open and answers them in an order of its choosing. The push
 * continues from inside those answers, which means the calls open at each point show what waits
 * for what. The optional result stays empty until the push has finished, so an early completion is
 * caught as well as a wrong count.
 */
#include "sync/bulk_sync.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <deque>
#include <optional>
#include <stdexcept>

#include "common/log.h"
#include "sync/remote_database.h"

namespace penlore::sync {
namespace {

using common::Json;

// Records every call and holds its completion until the test answers it.
class HeldDatabase : public RemoteDatabase {
 public:
  struct Call {
    std::string procedure;
    std::string table;
    Json payload;  // rows, ids, or {userId, since}
    common::Completion<Json> done;
    // Answered calls stay in the list and are only hidden from open(), so indexes such as calls[1]
    // in the pull test keep their meaning.
    bool answered = false;
  };

  void getChangesSince(const std::string& userId, const std::string& since,
                       common::Completion<Json> done) override {
    calls.push_back({"get_changes_since", "", {{"userId", userId}, {"since", since}}, done});
  }
  void bulkUpsert(const std::string& table, const Json& rows,
                  common::Completion<Json> done) override {
    // Thrown before the call is recorded: it never shows up in open() and its completion never
    // runs, so the push has to turn the exception into a result itself.
    if (throwOn == table) throw std::runtime_error("socket closed");
    calls.push_back({"bulk_upsert", table, rows, done});
  }
  void bulkDelete(const std::string& table, const std::vector<std::string>& ids,
                  common::Completion<Json> done) override {
    calls.push_back({"bulk_delete", table, ids, done});
  }

  // Lists the unanswered calls in the order they were sent; an empty procedure matches all of
  // them.
  std::vector<Call*> open(const std::string& procedure = "") {
    std::vector<Call*> out;
    for (auto& call : calls) {
      if (!call.answered && (procedure.empty() || call.procedure == procedure)) {
        out.push_back(&call);
      }
    }
    return out;
  }
  void answer(Call* call, common::Result<Json> result) {
    // Set before the completion runs, because the completion may send the next calls at once, and
    // this one must no longer count as open by then.
    call->answered = true;
    call->done(std::move(result));
  }
  // Every row "updated".
  void answerUpdated(Call* call) {
    // Made an array explicitly, so that an empty payload would give an empty list and not null.
    // This helper suits upserts only: it reads an id from each row, while a delete's payload holds
    // plain id strings.
    Json results = Json::array();
    for (const auto& row : call->payload) results.push_back({{"id", row["id"]}, {"status", "updated"}});
    answer(call, Json{{"results", results}});
  }

  // A deque because push_back leaves references to its elements valid. open() hands out pointers,
  // and answering one call can append others while the test still holds them and while that call's
  // own completion is running.
  std::deque<Call> calls;
  std::string throwOn;
};

// Builds updates with ids from scene-0 upwards. The fields have local names and include
// syncStatus, so a test can see both the renaming and the removal of local-only fields in the row
// that is sent.
std::vector<PushOperation> scenes(int count) {
  std::vector<PushOperation> ops;
  for (int i = 0; i < count; ++i) {
    ops.push_back(PushOperation::upsert(
        "scenes", "update", {{"id", "scene-" + std::to_string(i)}, {"scriptId", "script-1"},
                             {"syncStatus", "pending"}}));
  }
  return ops;
}

// 120 rows make batches of 50, 50 and 20. They belong to one table, so none has to wait for
// another.
TEST(BulkPush, RowsOfOneTableGoOutInBatchesOfFiftySentTogether) {
  HeldDatabase db;
  common::LogCapture log;
  std::optional<SyncResult> result;
  bulkPush(db, scenes(120), [&](common::Result<SyncResult> r) { result = r.value(); });

  auto open = db.open();
  ASSERT_EQ(open.size(), 3u);  // all three before any answer
  std::vector<std::size_t> sizes;
  for (auto* call : open) sizes.push_back(call->payload.size());
  EXPECT_EQ(sizes, (std::vector<std::size_t>{50, 50, 20}));
  // Compares the whole row, so a syncStatus left in it would fail here just as a wrong column name
  // would.
  EXPECT_EQ(open[0]->payload[0], (Json{{"id", "scene-0"}, {"script_id", "script-1"}}));

  // Answered out of order on purpose: the result must depend on how many answers are in, not on
  // which batch came last.
  db.answerUpdated(open[1]);
  db.answerUpdated(open[0]);
  EXPECT_FALSE(result);
  db.answerUpdated(open[2]);
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->success);
  EXPECT_EQ(result->synced, 120u);
  EXPECT_EQ(result->failed, 0u);
  // The log has one line per table with the batches added up, 50 + 50 + 20, not one line per call.
  EXPECT_TRUE(log.contains("[Sync] Bulk upsert scenes: 120 updated, 0 conflicts, 0 errors"));
}

TEST(BulkPush, ParentsAnswerBeforeChildrenAreSentAndDeletesGoLast) {
  HeldDatabase db;
  common::LogCapture log;
  std::optional<SyncResult> result;
  // Deletes come first and the script precedes its project, so the order of the calls below cannot
  // come from the order of the input.
  std::vector<PushOperation> ops = {
      PushOperation::remove("scenes", "scene-old"),
      PushOperation::upsert("scripts", "create",
                            {{"id", "script-1"}, {"projectId", "project-1"}, {"title", "A"}}),
      PushOperation::remove("characters", "char-old"),
      PushOperation::upsert("projects", "create", {{"id", "project-1"}, {"name", "P"}}),
      PushOperation::remove("scenes", "scene-older"),
      // A queue item without data: a row holding only the id.
      PushOperation::upsert("projects", "update", "project-2", nullptr),
  };
  bulkPush(db, ops, [&](common::Result<SyncResult> r) { result = r.value(); });

  auto open = db.open();
  // The script and the deletes are held back: a script row refers to its project, which has to
  // exist on the server first.
  ASSERT_EQ(open.size(), 1u);
  EXPECT_EQ(open[0]->table, "projects");
  EXPECT_EQ(open[0]->payload, (Json{{{"id", "project-1"}, {"name", "P"}}, {{"id", "project-2"}}}));
  db.answerUpdated(open[0]);

  open = db.open();
  ASSERT_EQ(open.size(), 1u);
  EXPECT_EQ(open[0]->table, "scripts");
  EXPECT_EQ(open[0]->payload[0]["project_id"], "project-1");
  db.answerUpdated(open[0]);

  // One delete call per table, all at once.
  open = db.open("bulk_delete");
  ASSERT_EQ(open.size(), 2u);
  EXPECT_EQ(open[0]->table, "scenes");
  // The two scene deletes are apart in the input, with other tables between them, yet share one
  // call and keep their order.
  EXPECT_EQ(open[0]->payload, (Json{"scene-old", "scene-older"}));
  EXPECT_EQ(open[1]->table, "characters");
  // Only one of the two ids was there to delete. The other is no failure: success stays true, and
  // synced grows by the deleted number, 1, not by the requested 2.
  db.answer(open[0], Json{{"deleted", 1}, {"requested", 2}});
  EXPECT_FALSE(result);
  db.answer(open[1], Json{{"deleted", 1}, {"requested", 1}});
  ASSERT_TRUE(result);
  EXPECT_EQ(result->synced, 5u);  // three rows and two deleted ids
  EXPECT_TRUE(result->success);
  EXPECT_TRUE(log.contains("[Sync] Bulk delete scenes: 1/2 deleted"));
}

// Ten rows split into 1 synced, 3 conflicts and 6 failures. A conflict counts as neither synced
// nor failed, so the three groups add up to the rows sent.
TEST(BulkPush, EveryRowIsCountedByItsStatus) {
  HeldDatabase db;
  common::LogCapture log;
  std::optional<SyncResult> result;
  std::vector<PushOperation> ops;
  for (const char* id : {"n-ok", "n-conflict-iso", "n-conflict-ms", "n-conflict-none", "n-fk",
                         "n-fk-text", "n-invalid", "n-error", "n-error-final", "n-unanswered"}) {
    ops.push_back(PushOperation::upsert("notes", "update", {{"id", id}}));
  }
  bulkPush(db, ops, [&](common::Result<SyncResult> r) { result = r.value(); });
  auto open = db.open();
  ASSERT_EQ(open.size(), 1u);
  Json results = {
      {{"id", "n-ok"}, {"status", "updated"}},
      {{"id", "n-conflict-iso"}, {"status", "conflict"}, {"server_modified_at", "2026-01-02T03:04:05.678Z"}},
      {{"id", "n-conflict-ms"}, {"status", "conflict"}, {"server_modified_at", 1767323045678}},
      {{"id", "n-conflict-none"}, {"status", "conflict"}},
      {{"id", "n-fk"}, {"status", "fk_error"}},
      {{"id", "n-fk-text"}, {"status", "fk_error"}, {"error", "insert violates scripts_fkey"}},
      {{"id", "n-invalid"}, {"status", "permanent_error"}},
      {{"id", "n-error"}, {"status", "error"}},
      {{"id", "n-error-final"}, {"status", "error"}, {"error", "bad"}, {"retryable", false}},
  };
  // Nine results answer ten rows. The row left out, n-unanswered, must not vanish: it is reported
  // as a retryable unknown error.
  db.answer(open[0], Json{{"results", results}, {"summary", {{"updated", 1}}}});
  ASSERT_TRUE(result);

  EXPECT_FALSE(result->success);
  EXPECT_EQ(result->synced, 1u);
  EXPECT_EQ(result->failed, 6u);
  ASSERT_EQ(result->conflicts.size(), 3u);
  EXPECT_EQ(result->conflicts[0].documentId, "n-conflict-iso");
  // The ISO text and the plain number name the same instant, so both forms must end up as the same
  // milliseconds.
  EXPECT_EQ(result->conflicts[0].serverModifiedAt, 1767323045678);
  EXPECT_EQ(result->conflicts[1].serverModifiedAt, 1767323045678);
  // A conflict without a server time is still reported, with 0 in its place.
  EXPECT_EQ(result->conflicts[2].serverModifiedAt, 0);

  struct Expected {
    const char* id;
    const char* error;
    bool retryable;
  };
  // Without a text from the server, the status picks the message. A foreign key error may be
  // retried, since the parent row can still arrive; permanent_error may not. A plain error follows
  // its own retryable field and counts as retryable when that is absent.
  const Expected expected[] = {
      {"n-fk", "Foreign key constraint violation", true},
      {"n-fk-text", "insert violates scripts_fkey", true},
      {"n-invalid", "Data validation error", false},
      {"n-error", "Unknown error", true},
      {"n-error-final", "bad", false},
      {"n-unanswered", "Unknown error", true},
  };
  // Has to stop the test on a mismatch, because the loop below indexes errors by the length of the
  // expected list. Errors are expected in the order the rows were pushed.
  ASSERT_EQ(result->errors.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const SyncError& error = result->errors[i];
    EXPECT_EQ(error.documentId, expected[i].id);
    EXPECT_EQ(error.tableName, "notes");
    EXPECT_EQ(error.operation, "update");
    EXPECT_EQ(error.error, expected[i].error) << expected[i].id;
    EXPECT_EQ(error.retryable, expected[i].retryable) << expected[i].id;
  }
  EXPECT_TRUE(log.contains("[Sync] Bulk upsert notes: 1 updated, 3 conflicts, 6 errors"));
}

TEST(BulkPush, FailedCallsAreReportedForEveryItemTheyCarried) {
  HeldDatabase db;
  common::LogCapture log;
  std::optional<SyncResult> result;
  auto ops = scenes(60);
  ops.push_back(PushOperation::upsert("outlines", "create", {{"id", "outline-1"}}));
  ops.push_back(PushOperation::remove("props", "prop-1"));
  ops.push_back(PushOperation::remove("props", "prop-2"));
  ops.push_back(PushOperation::remove("notes", "note-1"));
  db.throwOn = "outlines";
  bulkPush(db, ops, [&](common::Result<SyncResult> r) { result = r.value(); });

  auto open = db.open();
  // These are the two scene batches, 50 and 10 rows. The outlines call cannot appear, as it throws
  // before it is recorded.
  ASSERT_EQ(open.size(), 2u);
  // One error for the whole call becomes 50 errors, one for each row it carried; the second batch
  // keeps its own outcome.
  db.answer(open[0], common::Error{"permission denied for table scenes"});
  db.answerUpdated(open[1]);
  // The outlines call threw; the deletes follow.
  open = db.open("bulk_delete");
  // Neither the refused batch nor the exception stops the push: the later stages are still sent.
  ASSERT_EQ(open.size(), 2u);
  EXPECT_EQ(open[0]->table, "props");
  db.answer(open[1], common::Error{"timeout"});                // notes
  db.answer(open[0], Json{{"deleted", 2}, {"requested", 2}});  // props
  ASSERT_TRUE(result);

  // Ten scenes from the second batch and the two deleted props.
  EXPECT_EQ(result->synced, 10u + 2u);
  // Fifty scenes from the first batch, the outline whose call threw and the note whose delete
  // failed.
  EXPECT_EQ(result->failed, 50u + 1u + 1u);
  std::size_t scenesFailed = 0;
  for (const auto& error : result->errors) {
    if (error.tableName == "scenes") {
      ++scenesFailed;
      EXPECT_EQ(error.error, "permission denied for table scenes");
      EXPECT_TRUE(error.retryable);
    }
  }
  EXPECT_EQ(scenesFailed, 50u);
  // Errors follow the stages: indexes 0 to 49 are scenes, 50 is the outline and 51 the deleted
  // note.
  EXPECT_EQ(result->errors[50].tableName, "outlines");
  EXPECT_EQ(result->errors[50].error, "socket closed");
  EXPECT_EQ(result->errors[51].documentId, "note-1");
  EXPECT_EQ(result->errors[51].operation, "delete");
  EXPECT_EQ(result->errors[51].error, "timeout");
  EXPECT_TRUE(log.contains("[Sync] Bulk upsert error for scenes: permission denied for table scenes"));
  EXPECT_TRUE(log.contains("[Sync] Bulk upsert exception for outlines: socket closed"));
  EXPECT_TRUE(log.contains("[Sync] Bulk delete error for notes: timeout"));
  EXPECT_TRUE(log.contains("[Sync] Bulk upsert scenes: 10 updated, 0 conflicts, 50 errors"));
}

TEST(PullChanges, AsksSinceTheLastPullOrTheEpochAndReportsFailures) {
  HeldDatabase db;
  common::LogCapture log;
  std::optional<common::Result<Json>> got;
  auto keep = [&](common::Result<Json> r) { got = std::move(r); };

  pullChanges(db, "u-1", std::nullopt, keep);
  ASSERT_EQ(db.open().size(), 1u);
  // With no earlier pull the epoch is sent, which asks for everything the server has.
  EXPECT_EQ(db.calls[0].payload, (Json{{"userId", "u-1"}, {"since", "1970-01-01T00:00:00Z"}}));
  Json answer = {{"scripts", Json::array()}, {"server_time", "2026-12-20T10:00:00.5+00:00"}};
  db.answer(&db.calls[0], answer);
  ASSERT_TRUE(got && got->ok());
  EXPECT_EQ(got->value(), answer);

  pullChanges(db, "u-1", std::string("2026-12-20T10:00:00.5+00:00"), keep);
  // The time goes out exactly as given, with its fraction and offset, and is not parsed and
  // written anew.
  EXPECT_EQ(db.calls[1].payload["since"], "2026-12-20T10:00:00.5+00:00");
  db.answer(&db.calls[1], common::Error{"JWT expired"});
  ASSERT_FALSE(got->ok());
  // The caller gets the error with a prefix that names the failed step, while the log line below
  // carries the server's text in its own wording.
  EXPECT_EQ(got->errorMessage(), "Failed to pull changes: JWT expired");
  EXPECT_TRUE(log.contains("[Sync] Error pulling changes: JWT expired"));

  // An answer without a usable server time is not taken.
  pullChanges(db, "u-1", std::nullopt, keep);
  db.answer(&db.calls[2], Json{{"scripts", Json::array()}, {"server_time", "yesterday"}});
  EXPECT_FALSE(got->ok());
}

}  // namespace
}  // namespace penlore::sync
