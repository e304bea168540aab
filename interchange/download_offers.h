#pragma once
// Finished exports waiting for the browser to fetch them (web mode, where the file belongs on the
// writer's machine, not the server's). Each offer is one file under a fresh unguessable name,
// given out once: taking it removes it, and an offer nobody took is dropped after its time
// limit. Lives on the scheduler's thread.

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "common/scheduler.h"

namespace penlore::interchange {

struct DownloadOffer {
  std::string fileName;     // made safe, with its extension
  std::string contentType;  // "application/pdf", ...
  std::string bytes;
};

class DownloadOffers {
 public:
  static constexpr common::Millis kTimeLimit = 120000;
  static constexpr const char* kPathPrefix = "/download/";

  explicit DownloadOffers(common::Scheduler& scheduler);
  ~DownloadOffers();
  DownloadOffers(const DownloadOffers&) = delete;
  DownloadOffers& operator=(const DownloadOffers&) = delete;

  // Keeps the file and answers the path it is served at ("/download/<name>").
  std::string offer(DownloadOffer file);
  // The file offered at `path`, removed from the offers; nothing when there is none (never
  // offered, taken already, or out of time).
  std::optional<DownloadOffer> take(std::string_view path);
  // Whether a file is waiting at `path`, without taking it.
  const DownloadOffer* find(std::string_view path) const;
  std::size_t size() const { return offers_.size(); }

 private:
  struct Held {
    DownloadOffer file;
    common::TimerId expiry = 0;
  };
  common::Scheduler& scheduler_;
  std::map<std::string, Held, std::less<>> offers_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// A name of 43 URL-safe characters carrying 256 random bits.
std::string unguessableName();

}  // namespace penlore::interchange
