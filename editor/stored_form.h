#pragma once
// The stored form of a document: compact JSON {"root":{...}} with a fixed key order, as the
// `content` field of scripts and version snapshots holds it. The writer produces it exactly; the
// reader is tolerant (unknown keys ignored, content encoded twice accepted, unexpected element
// types and levels kept) but refuses unknown node types and malformed structure.

#include <string>
#include <string_view>

#include "common/result.h"
#include "editor/document.h"

namespace penlore::editor {

// Parses stored content. The empty string gives one empty action element.
common::Result<Document> readStoredDocument(std::string_view content);

std::string writeStoredDocument(const Document& doc);

// The stored form of one block / one run, appended to out.
void appendStoredBlock(std::string& out, const Block& block);
void appendStoredRun(std::string& out, const InlineNode& run);

// Parses one block from its stored form (as the front end or a clipboard holds it).
common::Result<Block> readStoredBlock(std::string_view json);

}  // namespace penlore::editor
