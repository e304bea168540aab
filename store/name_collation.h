#pragma once
// Names compared as the interface's language sorts them (Unicode collation for that language,
// as the interface's own localeCompare does), for the lists that are shown by name: the
// new-script dialog's projects, a project's scripts, a script's characters and locations.

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <string>
#include <string_view>

namespace penlore::store {

class NameCollation {
 public:
  // A language code ("en", "de", "zh", ...); an unknown one sorts by the root collation.
  explicit NameCollation(const std::string& language = "en");
  ~NameCollation();
  NameCollation(const NameCollation&) = delete;
  NameCollation& operator=(const NameCollation&) = delete;

  const std::string& language() const { return language_; }
  // Negative, 0 or positive as `a` sorts before, with or after `b`.
  int compare(std::string_view a, std::string_view b) const;
  // Sorts an array of objects by their text `field`, keeping the order of equal names.
  void sortBy(nlohmann::json& items, const char* field) const;

 private:
  struct Collator;
  std::string language_;
  std::unique_ptr<Collator> collator_;
};

}  // namespace penlore::store
