/*
 * Keeps finished files in a map under random names until they are taken or their timer drops them.
 * offer stores a file and returns its path; find and take turn such a path back into the name,
 * find leaving entry and timer alone, take ending both.
 */
#include "interchange/download_offers.h"

#include <array>
#include <random>

namespace penlore::interchange {

std::string unguessableName() {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::random_device device;
  std::array<unsigned char, 33> random{};  // 264 bits, 6 per character
  for (std::size_t i = 0; i < random.size(); i += 4) {
    const unsigned int word = device();
    for (std::size_t k = 0; k < 4 && i + k < random.size(); ++k)
      random[i + k] = static_cast<unsigned char>(word >> (8 * k));
  }
  std::string name;
  unsigned int bits = 0, held = 0;
  // Bits left over carry into the next byte: the first gives one character and leaves 2. The 33
  // bytes hold 264 bits and 43 characters use 258, so the size check leaves the last 6 unused.
  for (unsigned char byte : random) {
    bits = (bits << 8) | byte;
    held += 8;
    while (held >= 6 && name.size() < 43) {
      held -= 6;
      name += kAlphabet[(bits >> held) & 63];
    }
  }
  return name;
}

DownloadOffers::DownloadOffers(common::Scheduler& scheduler) : scheduler_(scheduler) {}

DownloadOffers::~DownloadOffers() {
  *alive_ = false;
  // The timers' callbacks use this object, so none may stay scheduled.
  for (auto& [name, held] : offers_) scheduler_.cancel(held.expiry);
}

std::string DownloadOffers::offer(DownloadOffer file) {
  std::string name = unguessableName();
  while (offers_.count(name)) name = unguessableName();
  Held& held = offers_[name];
  held.file = std::move(file);
  held.expiry = scheduler_.after(kTimeLimit, [this, name, alive = std::weak_ptr<bool>(alive_)] {
    if (alive.lock()) offers_.erase(name);
  });
  return kPathPrefix + name;
}

namespace {
std::string_view nameOf(std::string_view path) {
  const std::string_view prefix = DownloadOffers::kPathPrefix;
  if (path.substr(0, prefix.size()) != prefix) return {};
  return path.substr(prefix.size());
}
}  // namespace

// The pointer leads into the map and is valid only until the offer is taken or expires.
const DownloadOffer* DownloadOffers::find(std::string_view path) const {
  const std::string_view name = nameOf(path);
  if (name.empty()) return nullptr;
  auto found = offers_.find(name);
  return found == offers_.end() ? nullptr : &found->second.file;
}

std::optional<DownloadOffer> DownloadOffers::take(std::string_view path) {
  const std::string_view name = nameOf(path);
  if (name.empty()) return std::nullopt;
  auto found = offers_.find(name);
  if (found == offers_.end()) return std::nullopt;
  scheduler_.cancel(found->second.expiry);
  DownloadOffer file = std::move(found->second.file);
  offers_.erase(found);
  return file;
}

}  // namespace penlore::interchange
