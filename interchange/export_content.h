#pragma once
// How the exports and statistics read the stored document text they are given: a document, no
// document at all (empty text, or no root or no children), or text that cannot be read.

#include <string>
#include <string_view>

#include "editor/document.h"

namespace penlore::interchange {

struct ExportContent {
  enum class Status { Document, NoDocument, Unreadable };
  Status status = Status::NoDocument;
  editor::Document document;  // the blocks when status is Document
  std::string error;          // why the text could not be read
};

ExportContent readExportContent(std::string_view content);

}  // namespace penlore::interchange
