/*
 * Writes log lines to standard error and, while a LogCapture is active, records them there. One
 * mutex guards both the output and the chain of captures. Captures nest like a stack: logLine
 * records into the newest one only, and each destructor puts its predecessor back.
 */
#include "common/log.h"

#include <cstdio>
#include <mutex>

namespace penlore::common {

struct LogCapture::Impl {
  bool quiet;
  std::vector<LogEntry> entries;
  Impl* previous;
};

namespace {
std::mutex logMutex;
LogCapture::Impl* activeCapture = nullptr;
}  // namespace

void logLine(LogLevel level, std::string_view line) {
  std::lock_guard lock(logMutex);
  bool print = true;
  if (activeCapture) {
    activeCapture->entries.push_back({level, std::string(line)});
    print = !activeCapture->quiet;
  }
  if (print) {
    // Written by length because a string_view may lack a NUL. The lock is held through the
    // newline, so lines from different threads do not mix.
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
  }
}

void logComponent(LogLevel level, std::string_view component, std::string_view message) {
  std::string line;
  // The 3 is for the opening bracket, the closing bracket and the space.
  line.reserve(component.size() + message.size() + 3);
  line += '[';
  line += component;
  line += "] ";
  line += message;
  logLine(level, line);
}

LogCapture::LogCapture(bool quiet) : impl_(new Impl{quiet, {}, nullptr}) {
  std::lock_guard lock(logMutex);
  impl_->previous = activeCapture;
  activeCapture = impl_;
}

LogCapture::~LogCapture() {
  {
    std::lock_guard lock(logMutex);
    // Captures must end in reverse order of creation, or activeCapture could be left pointing at a
    // deleted Impl.
    activeCapture = impl_->previous;
  }
  delete impl_;
}

std::vector<LogEntry> LogCapture::entries() const {
  std::lock_guard lock(logMutex);
  return impl_->entries;
}

std::vector<std::string> LogCapture::lines() const {
  std::lock_guard lock(logMutex);
  std::vector<std::string> out;
  for (const auto& e : impl_->entries) out.push_back(e.line);
  return out;
}

// Takes no lock of its own: count locks logMutex, which is not recursive.
bool LogCapture::contains(std::string_view text) const { return count(text) > 0; }

std::size_t LogCapture::count(std::string_view text) const {
  std::lock_guard lock(logMutex);
  std::size_t n = 0;
  for (const auto& e : impl_->entries)
    if (e.line.find(text) != std::string::npos) ++n;
  return n;
}

void LogCapture::clear() {
  std::lock_guard lock(logMutex);
  impl_->entries.clear();
}

}  // namespace penlore::common
