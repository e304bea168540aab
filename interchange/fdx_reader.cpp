#include "interchange/fdx_reader.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>

#include "common/key_value_store.h"
#include "common/log.h"
#include "editor/nodes.h"
#include "editor/stored_form.h"
#include "interchange/text_utils.h"

namespace penlore::interchange {

namespace {

constexpr const char* kKnownTypes[] = {"Scene Heading", "Action",   "Character", "Dialogue",
                                       "Parenthetical", "Transition", "Shot",    "General",
                                       "Cast List",     "New Act",  "End Act",   "Teaser",
                                       "Montage"};

// Only the five predefined entities exist; declarations in a document's DTD are ignored, so no
// reference can expand to anything else or reach outside the file.
xmlEntityPtr predefinedEntityOnly(void*, const xmlChar* name) { return xmlGetPredefinedEntity(name); }
xmlEntityPtr noParameterEntity(void*, const xmlChar*) { return nullptr; }
xmlParserInputPtr noExternalInput(void*, const xmlChar*, const xmlChar*) { return nullptr; }
void ignoreEntityDeclaration(void*, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*) {}

struct DocFree {
  void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
struct CtxtFree {
  void operator()(xmlParserCtxt* c) const { xmlFreeParserCtxt(c); }
};

bool isElement(const xmlNode* n, const char* name) {
  return n->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(n->name), name) == 0;
}

// Document-order traversal of the subtree below `top` (not `top` itself), without recursion.
template <typename Visit>
void forEachDescendant(const xmlNode* top, Visit&& visit) {
  const xmlNode* n = top->children;
  while (n) {
    visit(n);
    if (n->children && n->type == XML_ELEMENT_NODE) {
      n = n->children;
      continue;
    }
    while (n && !n->next) {
      n = n->parent;
      if (n == top) return;
    }
    if (n) n = n->next;
  }
}

const xmlNode* firstElement(const xmlNode* top, const char* name) {
  const xmlNode* found = nullptr;
  // Stops paying attention once found; the walk is linear in the file anyway.
  forEachDescendant(top, [&](const xmlNode* n) {
    if (!found && isElement(n, name)) found = n;
  });
  return found;
}

// Text and CDATA below a node; entity references are not followed.
void appendTextContent(const xmlNode* top, std::string& out) {
  forEachDescendant(top, [&](const xmlNode* n) {
    if ((n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) && n->content)
      out += reinterpret_cast<const char*>(n->content);
  });
}

int maxDepth(const xmlNode* root) {
  int depth = 0, deepest = 0;
  const xmlNode* n = root;
  while (n) {
    if (n->type == XML_ELEMENT_NODE) deepest = std::max(deepest, depth + 1);
    if (n->children && n->type == XML_ELEMENT_NODE) {
      n = n->children;
      ++depth;
      continue;
    }
    while (n && !n->next) {
      n = n->parent;
      --depth;
      if (!n || n->type == XML_DOCUMENT_NODE) return deepest;
    }
    if (n) n = n->next;
  }
  return deepest;
}

std::string parserMessage(xmlParserCtxt* ctxt) {
  const xmlError* e = xmlCtxtGetLastError(ctxt);
  if (!e || !e->message) return "Unknown XML parsing error";
  std::string message(trimText(e->message));
  return message.empty() ? "Unknown XML parsing error" : message;
}

FdxReadResult fail(FdxError error) {
  FdxReadResult r;
  r.error = std::move(error);
  return r;
}

}  // namespace

bool isKnownFdxParagraphType(std::string_view t) {
  for (const char* k : kKnownTypes)
    if (t == k) return true;
  return false;
}

std::string_view elementTypeOfFdxParagraph(std::string_view t) {
  if (t == "Scene Heading" || t == "Shot") return "heading";
  if (t == "Character") return "character";
  if (t == "Dialogue") return "dialogue";
  if (t == "Parenthetical") return "parenthetical";
  if (t == "Transition") return "transition";
  if (t == "New Act" || t == "End Act" || t == "Teaser" || t == "Montage") return "subheading";
  return "action";
}

FdxReadResult readFdxParagraphs(std::string_view xml) {
  if (isBlank(xml)) return fail(FdxError::validation("Empty file content"));
  if (xml.size() > static_cast<std::size_t>(INT32_MAX))
    return fail(FdxError::validation("File validation failed"));

  std::unique_ptr<xmlParserCtxt, CtxtFree> ctxt(
      xmlCreateMemoryParserCtxt(xml.data(), static_cast<int>(xml.size())));
  if (!ctxt) return fail(FdxError::validation("Failed to parse FDX file"));
  ctxt->sax->getEntity = predefinedEntityOnly;
  ctxt->sax->getParameterEntity = noParameterEntity;
  ctxt->sax->resolveEntity = noExternalInput;
  ctxt->sax->entityDecl = ignoreEntityDeclaration;
  ctxt->sax->externalSubset = nullptr;
  xmlCtxtUseOptions(ctxt.get(), XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING |
                                    XML_PARSE_NOXINCNODE);
  const int rc = xmlParseDocument(ctxt.get());
  std::unique_ptr<xmlDoc, DocFree> doc(ctxt->myDoc);
  ctxt->myDoc = nullptr;
  if (rc != 0 || !ctxt->wellFormed || !doc) {
    return fail(FdxError::parse("XML parsing error: " + parserMessage(ctxt.get()), "XML_PARSE_ERROR"));
  }
  const xmlNode* root = xmlDocGetRootElement(doc.get());
  if (!root) return fail(FdxError::parse("XML parsing error: Unknown XML parsing error", "XML_PARSE_ERROR"));
  if (maxDepth(root) > kMaxFdxNesting) {
    return fail(FdxError::parse("XML parsing error: elements nested deeper than " +
                                    std::to_string(kMaxFdxNesting) + " levels",
                                "XML_PARSE_ERROR"));
  }

  const xmlNode* docNode = reinterpret_cast<const xmlNode*>(doc.get());
  if (!isElement(root, "FinalDraft") && !firstElement(root, "FinalDraft"))
    return fail(FdxError::validation("Invalid FDX file: Missing FinalDraft root element"));
  const xmlNode* content = firstElement(docNode, "Content");
  if (!content) return fail(FdxError::validation("Invalid FDX file: Missing Content section"));
  if (!firstElement(content, "Paragraph"))
    return fail(FdxError::validation("Invalid FDX file: No Paragraph elements found in Content section"));

  FdxReadResult result;
  forEachDescendant(content, [&](const xmlNode* n) {
    if (!isElement(n, "Paragraph")) return;
    xmlChar* typeAttr = xmlGetNoNsProp(n, BAD_CAST "Type");
    if (!typeAttr) return;  // the wrapper of a dual-dialogue block
    std::string type(reinterpret_cast<const char*>(typeAttr));
    xmlFree(typeAttr);
    if (!isKnownFdxParagraphType(type))
      common::logWarning("Unknown paragraph type: " + type + ", treating as Action");

    std::string text;
    bool anyText = false;
    forEachDescendant(n, [&](const xmlNode* t) {
      if (!isElement(t, "Text")) return;
      if (anyText) text += ' ';
      anyText = true;
      appendTextContent(t, text);
    });
    if (!anyText) {
      appendTextContent(n, text);
      text = std::string(trimText(text));
    }
    text = std::string(trimText(text));
    if (text.empty()) return;
    if (textLength(text) > kMaxFdxParagraphLength) {
      common::logWarning("Paragraph text exceeds 10000 characters, truncating. Type: " + type);
      text = std::string(prefixOfLength(text, kMaxFdxParagraphLength));
    }
    result.paragraphs.push_back(FdxParagraph{std::move(type), std::move(text)});
  });
  if (result.paragraphs.empty())
    return fail(FdxError::parse("No valid content found in FDX file", "NO_CONTENT"));
  result.ok = true;
  return result;
}

std::string storedDocumentOfFdxParagraphs(const std::vector<FdxParagraph>& paragraphs) {
  editor::Document doc;
  doc.root.direction = std::nullopt;
  for (const auto& p : paragraphs) {
    editor::Block block;
    block.kind = editor::BlockKind::ScriptParagraph;
    block.element.direction = std::nullopt;
    block.scriptType = std::string(elementTypeOfFdxParagraph(p.type));
    block.children.push_back(editor::makeTextRun(p.text));
    doc.appendBlock(std::move(block));
  }
  return editor::writeStoredDocument(doc);
}

std::optional<FdxError> checkFdxFile(std::string_view fileName, std::uint64_t size) {
  if (size > kMaxFdxFileSize) {
    char mb[64];
    std::snprintf(mb, sizeof mb, "%.2f", static_cast<double>(size) / 1024.0 / 1024.0);
    return FdxError::validation(std::string("File too large (") + mb + "MB). Maximum size is 10MB.");
  }
  if (!endsWithIgnoringCase(fileName, ".fdx"))
    return FdxError::validation("Invalid file extension. Please select a .fdx file.");
  return std::nullopt;
}

namespace {

ImportResult finish(const FdxReadResult& read) {
  ImportResult result;
  if (!read.ok) {
    common::logError("[ScriptImport] Error importing FDX script: " + std::string(read.error.name()) +
                     ": " + read.error.message);
    result.error = common::Error{read.error.message, read.error.code};
    result.errorName = std::string(read.error.name());
    return result;
  }
  result.success = true;
  result.content = storedDocumentOfFdxParagraphs(read.paragraphs);
  common::logInfo("[ScriptImport] Successfully imported FDX script");
  return result;
}

}  // namespace

ImportResult importFdx(std::string_view fileName, std::string_view bytes) {
  if (auto error = checkFdxFile(fileName, bytes.size())) return finish(fail(*error));
  return finish(readFdxParagraphs(bytes));
}

ImportResult importFdxFile(const std::filesystem::path& path) {
  std::error_code ec;
  auto size = std::filesystem::file_size(path, ec);
  if (ec) {
    // A file that cannot even be measured is one that cannot be read.
    return finish(fail(FdxError::validation(std::filesystem::exists(path, ec) ? "File validation failed"
                                                                              : "Failed to read file")));
  }
  if (auto error = checkFdxFile(path.filename().string(), size)) return finish(fail(*error));
  auto bytes = common::readFile(path);
  if (!bytes) return finish(fail(FdxError::validation("Failed to read file")));
  if (bytes->size() > kMaxFdxFileSize) return finish(fail(*checkFdxFile(path.filename().string(), bytes->size())));
  return finish(readFdxParagraphs(*bytes));
}

}  // namespace penlore::interchange
