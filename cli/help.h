#pragma once
// penlore-cli's help and its manual page, both generated from the command table, so the page
// never says other than --help.

#include <string>

namespace penlore::cli {

inline constexpr const char* kVersion = "1.0.9";

// The text of `penlore-cli --help`.
std::string helpText();
// The text of `penlore-cli COMMAND --help`; empty for an unknown command.
std::string commandHelpText(const std::string& name);
// penlore-cli(1) in roff (man macros), as `penlore-cli --man` prints it.
std::string manualPage();

}  // namespace penlore::cli
