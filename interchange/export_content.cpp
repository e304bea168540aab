#include "interchange/export_content.h"

#include <nlohmann/json.hpp>

#include "common/json.h"
#include "editor/stored_form.h"

namespace penlore::interchange {

ExportContent readExportContent(std::string_view content) {
  ExportContent out;
  if (content.empty()) return out;
  auto parsed = common::parseJson(content);
  if (!parsed) {
    out.status = ExportContent::Status::Unreadable;
    out.error = parsed.errorMessage();
    return out;
  }
  const common::Json* value = &*parsed;
  common::Json inner;
  if (value->is_string()) {
    // Content that was encoded twice.
    auto again = common::parseJson(value->get_ref<const std::string&>());
    if (!again) {
      out.status = ExportContent::Status::Unreadable;
      out.error = again.errorMessage();
      return out;
    }
    inner = std::move(again).value();
    value = &inner;
  }
  if (!value->is_object()) {
    out.status = ExportContent::Status::Unreadable;
    out.error = "Stored content is not a JSON object";
    return out;
  }
  auto root = value->find("root");
  if (root == value->end() || root->is_null()) return out;
  if (root->is_object()) {
    auto children = root->find("children");
    if (children == root->end() || children->is_null()) return out;
  }
  auto doc = editor::readStoredDocument(content);
  if (!doc) {
    out.status = ExportContent::Status::Unreadable;
    out.error = doc.errorMessage();
    return out;
  }
  out.status = ExportContent::Status::Document;
  out.document = std::move(doc).value();
  return out;
}

}  // namespace penlore::interchange
