/*
 * Tests the JSON-backed key/value store through real files, since what matters is what a second
 * store finds on disk. The fixture gives each test its own temporary directory and removes it
 * afterwards. The cases cover a normal round trip, a damaged file and a location that cannot be
 * written.
 */
#include "common/key_value_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "common/log.h"

namespace penlore::common {
namespace {

namespace fs = std::filesystem;

class KeyValueStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together keep tests that run in parallel out of each other's files.
    dir_ = fs::temp_directory_path() /
           ("penlore-kv-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // An earlier run that crashed may have left a directory of the same name. It is only removed,
    // so a test that needs it has to create it.
    fs::remove_all(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(KeyValueStoreTest, ValuesSurviveReopeningAndTheFileIsPrivate) {
  // Neither directory exists yet, so the first set() has to create both.
  fs::path file = dir_ / "config" / "storage.json";
  {
    KeyValueStore store(file);
    EXPECT_FALSE(store.get("penlore_lang"));
    ASSERT_TRUE(store.set("penlore_lang", "de").ok());
    ASSERT_TRUE(store.set("penlore_auth_user", "{\"id\":\"u1\"}").ok());
    ASSERT_TRUE(store.remove("penlore_lang").ok());
  }
  KeyValueStore reopened(file);
  EXPECT_FALSE(reopened.get("penlore_lang"));
  EXPECT_EQ(reopened.get("penlore_auth_user"), "{\"id\":\"u1\"}");
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  // The mask drops the file type bits; the owner may read and write, and nobody else has access.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // No temporary file is left behind.
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(file.parent_path())) ++entries;
  EXPECT_EQ(entries, 1u);
}

TEST_F(KeyValueStoreTest, MalformedFileReadsAsEmptyAndIsReplacedOnWrite) {
  fs::create_directories(dir_);
  fs::path file = dir_ / "storage.json";
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // store opens the file.
  std::ofstream(file) << "{not json";
  // Must exist before the store is opened, to catch the warning about the malformed file.
  LogCapture logs;
  KeyValueStore store(file);
  EXPECT_FALSE(store.get("theme"));
  EXPECT_TRUE(logs.contains("malformed"));
  ASSERT_TRUE(store.set("theme", "dark").ok());
  EXPECT_EQ(KeyValueStore(file).get("theme"), "dark");
}

TEST_F(KeyValueStoreTest, FailedWriteKeepsTheOldValue) {
  fs::create_directories(dir_);
  fs::path blocker = dir_ / "file";
  std::ofstream(blocker) << "x";
  KeyValueStore store(blocker / "storage.json");  // parent is a file: every write fails
  EXPECT_FALSE(store.set("k", "v").ok());
  // The value must not remain in memory after the failed write, or the store would report
  // something that is lost on restart.
  EXPECT_FALSE(store.get("k"));
}

}  // namespace
}  // namespace penlore::common
