#pragma once
// Diagnostic lines on standard error, one per event. The caller writes the whole line in the
// system's own words, beginning with its component: "[Sync] Push completed" or
// "SceneReorderPlugin: Index out of bounds". Tests capture the lines with LogCapture.

#include <string>
#include <string_view>
#include <vector>

namespace penlore::common {

enum class LogLevel { Info, Warning, Error };

struct LogEntry {
  LogLevel level;
  std::string line;
};

void logLine(LogLevel level, std::string_view line);
inline void logInfo(std::string_view line) { logLine(LogLevel::Info, line); }
inline void logWarning(std::string_view line) { logLine(LogLevel::Warning, line); }
inline void logError(std::string_view line) { logLine(LogLevel::Error, line); }

// "[Component] message" for a component name given without brackets.
void logComponent(LogLevel level, std::string_view component, std::string_view message);

// While alive, every line is recorded here (and still printed unless `quiet`).
class LogCapture {
 public:
  explicit LogCapture(bool quiet = true);
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<LogEntry> entries() const;
  std::vector<std::string> lines() const;
  // Whether some line contains `text`.
  bool contains(std::string_view text) const;
  std::size_t count(std::string_view text) const;
  void clear();

  struct Impl;

 private:
  Impl* impl_;
};

}  // namespace penlore::common
