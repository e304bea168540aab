// Answers of the backend (procedure results, pulled rows, session answers, tokens) are outside
// input: every reader of them must refuse bad input without crashing.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/json.h"
#include "sync/auth_session.h"
#include "sync/bulk_sync.h"
#include "sync/remote_database.h"
#include "sync/remote_mapping.h"

namespace {

using penlore::common::Json;
using penlore::common::Result;

// Answers every call at once with the same answer.
class EchoDatabase : public penlore::sync::RemoteDatabase {
 public:
  // The answer is fixed per input and handed out before the call returns, which drives the push
  // through its callbacks nested inside the request loops.
  explicit EchoDatabase(Result<Json> answer) : answer_(std::move(answer)) {}
  void getChangesSince(const std::string&, const std::string&,
                       penlore::common::Completion<Json> done) override {
    done(answer_);
  }
  void bulkUpsert(const std::string&, const Json&, penlore::common::Completion<Json> done) override {
    done(answer_);
  }
  void bulkDelete(const std::string&, const std::vector<std::string>&,
                  penlore::common::Completion<Json> done) override {
    done(answer_);
  }

 private:
  Result<Json> answer_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace penlore;
  // Built with an explicit size, since the input may hold zero bytes. The token reader gets it
  // whole, then as the middle of three dot-separated parts.
  const std::string text(reinterpret_cast<const char*>(data), size);
  (void)sync::tokenExpiry(text);
  (void)sync::tokenExpiry("e30." + text + ".sig");

  // Input that does not parse becomes an error answer, so the push and pull below run their
  // failure paths as well.
  auto parsed = common::parseJson(text);
  Result<Json> answer = parsed.ok() ? Result<Json>(parsed.value())
                                    : Result<Json>(common::Error{parsed.errorMessage()});
  if (parsed.ok()) {
    const Json& value = parsed.value();
    // The same value is tried as a row of each known table, here with the optional list and
    // further down without it.
    for (std::string_view table : sync::remoteTableOrder()) {
      std::vector<std::string> nulls;
      (void)sync::mapIncomingRow(table, value, &nulls);
    }
    (void)sync::parseAuthSession(value, 0);
    (void)sync::parseAuthUser(value);
    (void)sync::parseTimestamp(value);
    (void)sync::mapRecordToRow(value);
    // Treats the object as a pull result: keys serve as table names, including unknown ones, and
    // arrays as their rows.
    if (value.is_object()) {
      for (auto it = value.begin(); it != value.end(); ++it) {
        (void)sync::parseTimestamp(it.value());
        if (it.value().is_array()) {
          for (const Json& row : it.value()) (void)sync::mapIncomingRow(it.key(), row);
        }
      }
    }
  }

  EchoDatabase database(answer);
  // Two rows for one table, an id reused in another table and a delete take the run through its
  // stages.
  std::vector<sync::PushOperation> ops = {
      sync::PushOperation::upsert("scenes", "update", {{"id", "a"}}),
      sync::PushOperation::upsert("scenes", "update", {{"id", "b"}}),
      sync::PushOperation::upsert("projects", "create", {{"id", "a"}}),
      sync::PushOperation::remove("notes", "n"),
  };
  // A batch size of 1 splits the two scenes into two pending batches. The database is a local
  // object, which works because its answers all arrive before this call returns.
  sync::bulkPush(database, ops, [](Result<sync::SyncResult>) {}, sync::BulkPushOptions{1});
  sync::pullChanges(database, "u", std::nullopt, [](Result<Json>) {});
  return 0;
}
