#pragma once
// transferLocalDataToAccount: when a user signs in, every local record is taken over by the
// account, whoever owned it before. Projects are marked pending and queued at once; versions are
// only marked pending (the sync engine's re-queue of pending records picks them up); the
// preferences are copied to the account when it has none yet.

#include <cstddef>
#include <string>

namespace penlore::store {
class Database;
class SyncQueue;
}  // namespace penlore::store

namespace penlore::workspace {

struct TransferResult {
  bool success = false;
  std::size_t projectsTransferred = 0;
  std::size_t versionsTransferred = 0;
  std::string error;  // when not successful
};

// `previousUserId` is not used: everything local goes to `targetUserId`.
TransferResult transferLocalDataToAccount(store::Database& database, store::SyncQueue& queue,
                                          const std::string& previousUserId,
                                          const std::string& targetUserId);

}  // namespace penlore::workspace
