#pragma once
// The disk side of the edit journals: one thread that appends to, rewrites and removes journal
// files in the order it is asked, each append followed by fdatasync, each rewrite done as a
// temporary file synced and renamed over the old one. Callers on the main loop hand over bytes
// and return at once; nothing they do waits for the disk, except sync() and the destructor.

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

namespace penlore::store {

class JournalWriter {
 public:
  JournalWriter();
  ~JournalWriter();  // writes everything handed over first
  JournalWriter(const JournalWriter&) = delete;
  JournalWriter& operator=(const JournalWriter&) = delete;

  void append(const std::filesystem::path& file, std::string bytes);
  void rewrite(const std::filesystem::path& file, std::string bytes);
  void remove(const std::filesystem::path& file);
  // Sets the file aside under `aside` (replacing an older one there).
  void moveAside(const std::filesystem::path& file, const std::filesystem::path& aside);

  // Waits until everything handed over so far is on disk.
  void sync();

 private:
  enum class Kind { Append, Rewrite, Remove, MoveAside };
  struct Job {
    Kind kind;
    std::filesystem::path file;
    std::string bytes;  // data, or the path set aside to
  };
  void run();
  void perform(Job& job);
  void push(Job job);

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<Job> jobs_;
  bool busy_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace penlore::store
