/*
 * Sorts stored text into the outcomes of ExportContent. The full document reader goes first, and
 * only when it refuses is the raw JSON examined to tell a missing document from a broken one.
 * After a refusal `error` stays filled even if the status becomes NoDocument, so callers should go
 * by the status.
 */
#include "interchange/export_content.h"

#include <nlohmann/json.hpp>

#include "common/json.h"
#include "editor/stored_form.h"

namespace penlore::interchange {

ExportContent readExportContent(std::string_view content) {
  ExportContent out;
  if (content.empty()) return out;
  auto doc = editor::readStoredDocument(content);
  if (doc) {
    // A readable document without blocks keeps the default NoDocument, with no error.
    if (!doc->empty()) {
      out.status = ExportContent::Status::Document;
      out.document = std::move(doc).value();
    }
    return out;
  }
  // Refused: text without a root (or without children) has no document; anything else cannot
  // be read.
  out.status = ExportContent::Status::Unreadable;
  out.error = doc.errorMessage();
  auto parsed = common::parseJson(content);
  if (!parsed) return out;
  const common::Json* value = &*parsed;
  common::Json inner;
  // The document may be wrapped in a JSON string, as in "{\"root\":null}" with its quotes, so one
  // more level is parsed. `inner` is declared outside this block because `value` points into it
  // afterwards.
  if (value->is_string()) {
    auto again = common::parseJson(value->get_ref<const std::string&>());
    if (!again) return out;
    inner = std::move(again).value();
    value = &inner;
  }
  if (!value->is_object()) return out;
  auto root = value->find("root");
  if (root == value->end() || root->is_null()) {
    out.status = ExportContent::Status::NoDocument;
    return out;
  }
  if (root->is_object()) {
    auto children = root->find("children");
    if (children == root->end() || children->is_null()) out.status = ExportContent::Status::NoDocument;
  }
  return out;
}

}  // namespace penlore::interchange
