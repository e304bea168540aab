#include "store/search_index.h"

#include "common/search_text.h"
#include "store/database.h"
#include "store/search_service.h"

namespace penlore::store {

SearchScriptText prepareSearchText(std::string_view content) {
  SearchScriptText text;
  const std::vector<SearchParagraph> paragraphs = numberSearchParagraphs(content);
  std::size_t total = paragraphs.empty() ? 0 : paragraphs.size() - 1;
  for (const auto& p : paragraphs) total += p.text.size();
  text.joined.reserve(total);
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

SearchIndex::SearchIndex(Database& database, std::size_t maxBytes) : database_(database), maxBytes_(maxBytes) {
  observer_ = database_.observe("scripts", [this](const ChangeEvent& event) { invalidate(event.id); });
}

SearchIndex::~SearchIndex() { database_.unobserve(observer_); }

std::shared_ptr<const SearchScriptText> SearchIndex::get(const std::string& scriptId) {
  auto found = entries_.find(scriptId);
  if (found == entries_.end()) return nullptr;
  uses_.splice(uses_.begin(), uses_, found->second.use);
  return found->second.text;
}

void SearchIndex::put(const std::string& scriptId, std::shared_ptr<const SearchScriptText> text) {
  invalidate(scriptId);
  const std::size_t size = text->bytes();
  if (size > maxBytes_) return;
  while (bytes_ + size > maxBytes_ && !uses_.empty()) {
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
