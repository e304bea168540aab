/*
 * Compares and sorts names with one ICU collator built in the constructor, and falls back to plain
 * byte order when that collator could not be created or reports an error.
 */
#include "store/name_collation.h"

#include <nlohmann/json.hpp>
#include <unicode/coll.h>
#include <unicode/locid.h>

#include <algorithm>

#include "store/record_fields.h"

namespace penlore::store {

struct NameCollation::Collator {
  std::unique_ptr<icu::Collator> icu;
};

NameCollation::NameCollation(const std::string& language)
    : language_(language), collator_(std::make_unique<Collator>()) {
  UErrorCode status = U_ZERO_ERROR;
  collator_->icu.reset(icu::Collator::createInstance(icu::Locale(language.c_str()), status));
  if (U_FAILURE(status)) collator_->icu.reset();
}

// Defined here because destroying the unique_ptr needs the complete Collator type, which the
// header only declares.
NameCollation::~NameCollation() = default;

int NameCollation::compare(std::string_view a, std::string_view b) const {
  if (collator_->icu) {
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult result =
        collator_->icu->compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
                                    icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
    // ICU's results are -1, 0 and 1, which already fit what callers expect.
    if (U_SUCCESS(status)) return result;
  }
  return a.compare(b);
}

void NameCollation::sortBy(nlohmann::json& items, const char* field) const {
  if (!items.is_array()) return;
  // Only a negative result counts as less, as a strict ordering requires.
  std::stable_sort(items.begin(), items.end(), [this, field](const nlohmann::json& a, const nlohmann::json& b) {
    return compare(textField(a, field), textField(b, field)) < 0;
  });
}

}  // namespace penlore::store
