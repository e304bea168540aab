#pragma once
// What an import gives back: the stored document text, or the error whose message the writer is
// shown.

#include <string>

#include "common/result.h"

namespace penlore::interchange {

struct ImportResult {
  bool success = false;
  std::string content;  // the stored document text on success
  common::Error error;  // on failure; `code` set for the errors that carry one
  std::string errorName;  // the error's kind where it has a name ("FDXParseError", ...)
};

}  // namespace penlore::interchange
