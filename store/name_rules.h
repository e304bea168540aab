#pragma once
// The rule every project name and script title follows: white space around it is dropped (as the
// interface's trim() drops it), and what is left must be neither empty nor longer than
// kMaxNameLength characters (code points), so that a name fits the tree, the grids and the
// toolbar. A refusal names the catalogue text the dialogs show.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace penlore::store {

inline constexpr std::size_t kMaxNameLength = 200;

inline constexpr const char* kNameRequiredKey = "modals.names.required";
inline constexpr const char* kNameTooLongKey = "modals.names.tooLong";

struct NameCheck {
  std::string name;                     // trimmed
  std::optional<std::string> errorKey;  // none when the name may be used
  std::string error;                    // the log's and the reply's message
};

// `what` names the name in the messages ("Project name", "Script title").
NameCheck checkName(std::string_view text, const std::string& what);

}  // namespace penlore::store
