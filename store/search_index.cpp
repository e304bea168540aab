/*
 * Turns stored script content into searchable text and keeps the results in a cache bounded by
 * size, evicting the least recently used first. Preparing touches no index state, so it can run on
 * worker threads; the index takes no lock, so its methods and its observer callback must not run
 * concurrently. A caller preparing elsewhere reads changeCount along with the content, then hands
 * the result to putIfUnchanged, which refuses it if the record changed meanwhile.
 */
#include "store/search_index.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <thread>

#include "common/search_text.h"
#include "store/content_manager.h"
#include "store/database.h"
#include "store/search_service.h"

namespace penlore::store {

SearchScriptText prepareSearchText(std::string_view content) {
  SearchScriptText text;
  const std::vector<SearchParagraph> paragraphs = numberSearchParagraphs(content);
  std::size_t total = paragraphs.empty() ? 0 : paragraphs.size() - 1;
  for (const auto& p : paragraphs) total += p.text.size();
  text.joined.reserve(total);
  // Paragraphs "ab" and "c" give joined "ab\nc", starts 0 and 3, ends 2 and 4: the separator
  // belongs to neither paragraph.
  for (std::size_t i = 0; i < paragraphs.size(); ++i) {
    if (i > 0) text.joined += '\n';
    text.starts.push_back(text.joined.size());
    text.joined += paragraphs[i].text;
    text.ends.push_back(text.joined.size());
    text.headings.push_back(paragraphs[i].isHeading);
  }
  text.folded = common::searchLowerCase(text.joined);
  return text;
}

std::shared_ptr<const SearchScriptText> prepareStoredSearchText(const StoredScriptContent& stored) {
  if (stored.content.empty()) return nullptr;
  try {
    if (!stored.isCompressed) return std::make_shared<const SearchScriptText>(prepareSearchText(stored.content));
    auto plain = decompressContent(stored.content);
    if (!plain) return nullptr;
    return std::make_shared<const SearchScriptText>(prepareSearchText(plain->content));
  } catch (const std::bad_alloc&) {
    // Running out of memory on one script yields null for it alone; escaping a pool thread, the
    // exception would end the process.
    return nullptr;
  }
}

std::vector<std::shared_ptr<const SearchScriptText>> prepareStoredSearchTexts(
    const std::vector<StoredScriptContent>& stored, unsigned threads) {
  std::vector<std::shared_ptr<const SearchScriptText>> prepared(stored.size());
  // hardware_concurrency may return 0 when unknown; the clamp raises that to 1.
  if (threads == 0) threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
  threads = static_cast<unsigned>(std::min<std::size_t>(threads, stored.size()));
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    // The atomic counter hands each index to one thread, and prepared is never resized, so the
    // slots need no lock.
    for (std::size_t i = next++; i < stored.size(); i = next++) prepared[i] = prepareStoredSearchText(stored[i]);
  };
  if (threads <= 1) {
    work();
    return prepared;
  }
  std::vector<std::thread> pool;
  pool.reserve(threads - 1);
  // Starts at 1 because the calling thread does a share of the work too.
  for (unsigned i = 1; i < threads; ++i) pool.emplace_back(work);
  work();
  for (auto& thread : pool) thread.join();
  return prepared;
}

SearchIndex::SearchIndex(Database& database, std::size_t maxBytes) : database_(database), maxBytes_(maxBytes) {
  observer_ = database_.observe("scripts", [this](const ChangeEvent& event) {
    // Counted even when nothing is cached, so a text still being prepared is recognised as stale.
    ++changes_[event.id];
    invalidate(event.id);
  });
}

std::uint64_t SearchIndex::changeCount(const std::string& scriptId) const {
  auto found = changes_.find(scriptId);
  return found == changes_.end() ? 0 : found->second;
}

bool SearchIndex::putIfUnchanged(const std::string& scriptId, std::uint64_t changeCount,
                                 std::shared_ptr<const SearchScriptText> text) {
  if (!text || this->changeCount(scriptId) != changeCount) return false;
  put(scriptId, std::move(text));
  return true;
}

SearchIndex::~SearchIndex() { database_.unobserve(observer_); }

std::shared_ptr<const SearchScriptText> SearchIndex::get(const std::string& scriptId) {
  auto found = entries_.find(scriptId);
  if (found == entries_.end()) return nullptr;
  // Splicing moves the node without invalidating the iterator held in the entry.
  uses_.splice(uses_.begin(), uses_, found->second.use);
  return found->second.text;
}

void SearchIndex::put(const std::string& scriptId, std::shared_ptr<const SearchScriptText> text) {
  // Removing the old entry first keeps bytes_ from counting it twice and lets emplace insert; a
  // text over the bound therefore leaves the script uncached.
  invalidate(scriptId);
  const std::size_t size = text->bytes();
  if (size > maxBytes_) return;
  while (bytes_ + size > maxBytes_ && !uses_.empty()) {
    // Copied because invalidate erases the list node that owns this string.
    const std::string oldest = uses_.back();
    invalidate(oldest);
  }
  uses_.push_front(scriptId);
  entries_.emplace(scriptId, Entry{std::move(text), uses_.begin()});
  bytes_ += size;
}

void SearchIndex::invalidate(const std::string& scriptId) {
  auto found = entries_.find(scriptId);
  if (found == entries_.end()) return;
  bytes_ -= found->second.text->bytes();
  uses_.erase(found->second.use);
  entries_.erase(found);
}

}  // namespace penlore::store
