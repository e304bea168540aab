/*
 * Carries out file jobs on a background thread. Callers queue a job under the mutex and wake the
 * thread; run() takes jobs from the front, releases the lock and performs them one at a time, so
 * they take effect in queue order. A logged failure ends that job alone, with no retry.
 * Destruction sets a stop flag, and the thread exits only once the queue is empty.
 */
#include "store/journal_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/log.h"

namespace penlore::store {

namespace {

// write() may accept only part of the bytes, or be interrupted by a signal before taking any; both
// cases continue from the current offset.
bool writeAll(int fd, const std::string& bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    written += static_cast<std::size_t>(n);
  }
  return true;
}

// A rename or removal changes the directory, which has to be synced itself for the change to
// survive a power cut.
void syncDirectory(const std::filesystem::path& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

void logFailure(const char* what, const std::filesystem::path& file) {
  common::logError(std::string("[Journal] Cannot ") + what + " " + file.string() + ": " + std::strerror(errno));
}

}  // namespace

// thread_ is declared last, so the mutex, conditions and queue exist before run() uses them.
JournalWriter::JournalWriter() : thread_([this] { run(); }) {}

JournalWriter::~JournalWriter() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void JournalWriter::push(Job job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void JournalWriter::append(const std::filesystem::path& file, std::string bytes) {
  push(Job{Kind::Append, file, std::move(bytes)});
}
void JournalWriter::rewrite(const std::filesystem::path& file, std::string bytes) {
  push(Job{Kind::Rewrite, file, std::move(bytes)});
}
void JournalWriter::remove(const std::filesystem::path& file) { push(Job{Kind::Remove, file, {}}); }
void JournalWriter::moveAside(const std::filesystem::path& file, const std::filesystem::path& aside) {
  push(Job{Kind::MoveAside, file, aside.string()});
}

void JournalWriter::sync() {
  std::unique_lock lock(mutex_);
  // busy_ covers the job already taken off the queue but still being performed.
  idle_.wait(lock, [this] { return jobs_.empty() && !busy_; });
}

void JournalWriter::run() {
  std::unique_lock lock(mutex_);
  while (true) {
    wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
    if (jobs_.empty()) break;  // stopping, and everything is written
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    // Appends to the same file that queued up meanwhile go out in one write and one sync.
    while (job.kind == Kind::Append && !jobs_.empty() && jobs_.front().kind == Kind::Append &&
           jobs_.front().file == job.file) {
      // Only neighbours merge: appends to A, A, B, A become AA, B, A, so nothing overtakes a
      // rewrite or removal.
      job.bytes += jobs_.front().bytes;
      jobs_.pop_front();
    }
    busy_ = true;
    lock.unlock();
    perform(job);
    lock.lock();
    busy_ = false;
    if (jobs_.empty()) idle_.notify_all();
  }
  idle_.notify_all();
}

void JournalWriter::perform(Job& job) {
  std::error_code ignored;
  switch (job.kind) {
    case Kind::Append: {
      int fd = ::open(job.file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
      if (fd < 0) return logFailure("open", job.file);
      if (!writeAll(fd, job.bytes) || ::fdatasync(fd) != 0) logFailure("write", job.file);
      ::close(fd);
      return;
    }
    case Kind::Rewrite: {
      std::filesystem::create_directories(job.file.parent_path(), ignored);
      std::filesystem::path temporary = job.file;
      temporary += ".tmp";
      int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      if (fd < 0) return logFailure("create", temporary);
      // The data is synced before the rename, so the journal's name leads to the old file or the
      // complete new one, not to a half-written one.
      bool ok = writeAll(fd, job.bytes) && ::fdatasync(fd) == 0;
      ::close(fd);
      if (!ok || ::rename(temporary.c_str(), job.file.c_str()) != 0) return logFailure("write", job.file);
      syncDirectory(job.file.parent_path());
      return;
    }
    case Kind::Remove:
      std::filesystem::remove(job.file, ignored);
      syncDirectory(job.file.parent_path());
      return;
    case Kind::MoveAside:
      // A missing journal leaves nothing to set aside and is no failure.
      if (::rename(job.file.c_str(), job.bytes.c_str()) != 0 && errno != ENOENT) logFailure("set aside", job.file);
      return;
  }
}

}  // namespace penlore::store
