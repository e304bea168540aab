/*
 * Turns the XML of an FDX script into a list of typed paragraphs and then into the stored document
 * text. Name and size are checked first, then libxml2 parses the bytes and its callbacks fill a
 * ReadState reached through the parser context's _private field. Apart from the nesting limit, the
 * callbacks only collect; missing sections, unknown types and overlong texts are judged once
 * parsing has ended. Both import functions pass their outcome through finish, which does the
 * logging and builds the ImportResult.
 */
#include "interchange/fdx_reader.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/SAX2.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <system_error>

#include "common/key_value_store.h"
#include "common/log.h"
#include "editor/nodes.h"
#include "editor/stored_form.h"
#include "interchange/text_utils.h"

namespace penlore::interchange {

namespace {

// This list only decides whether a type is reported as unknown. What a type becomes is decided in
// elementTypeOfFdxParagraph, where "General" and "Cast List" also turn into action.
constexpr const char* kKnownTypes[] = {"Scene Heading", "Action",   "Character", "Dialogue",
                                       "Parenthetical", "Transition", "Shot",    "General",
                                       "Cast List",     "New Act",  "End Act",   "Teaser",
                                       "Montage"};

// Only the five predefined entities exist; declarations in a document's DTD are ignored, so no
// reference can expand to anything else or reach outside the file.
xmlEntityPtr predefinedEntityOnly(void*, const xmlChar* name) { return xmlGetPredefinedEntity(name); }
xmlEntityPtr noParameterEntity(void*, const xmlChar*) { return nullptr; }
xmlParserInputPtr noExternalInput(void*, const xmlChar*, const xmlChar*) { return nullptr; }
void quietGenericError(void*, const char*, ...) {}
void ignoreEntityDeclaration(void*, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*) {}

bool named(const xmlChar* name, const char* expected) {
  return std::strcmp(reinterpret_cast<const char*>(name), expected) == 0;
}

// One open Paragraph element inside the Content section.
struct OpenParagraph {
  // Set when the element has a Type attribute. An untyped paragraph is only a wrapper and collects
  // no text.
  bool typed = false;
  std::string type;
  std::string textElements;  // the Text elements' content, joined with spaces
  std::string ownText;       // all text content
  // True once a Text element has started inside, even an empty one; from then on textElements is
  // used and not ownText.
  bool anyText = false;
  // Index into ReadState::slots, reserved at the start tag.
  std::size_t slot = 0;
};

// The reader runs as a stream over the parser's events, so no tree of the file is built: memory
// stays proportional to the paragraphs kept, and the nesting limit stops the parser early.
struct ReadState {
  xmlParserCtxt* ctxt = nullptr;
  int depth = 0;
  bool tooDeep = false;
  bool sawFinalDraft = false;
  bool contentSeen = false;
  int contentDepth = -1;  // depth of the Content element while it is open
  std::size_t paragraphsInContent = 0;
  int openTextElements = 0;
  // A stack with the innermost paragraph last, because paragraphs can nest.
  std::vector<OpenParagraph> open;
  // A slot left without a value belongs to an untyped wrapper and is skipped when the result is
  // built.
  std::vector<std::optional<FdxParagraph>> slots;  // in document order of the start tags

  bool inContent() const { return contentDepth >= 0; }
};

// The parser passes its own context as callback data, and readFdxParagraphs stores the state there
// before parsing starts.
ReadState& stateOf(void* ctx) {
  return *static_cast<ReadState*>(static_cast<xmlParserCtxt*>(ctx)->_private);
}

void onStartElement(void* ctx, const xmlChar* localname, const xmlChar*, const xmlChar*, int, const xmlChar**,
                    int attributeCount, int, const xmlChar** attributes) {
  ReadState& st = stateOf(ctx);
  // Depth counts the element itself, so the root has depth 1.
  if (++st.depth > kMaxFdxNesting) {
    st.tooDeep = true;
    xmlStopParser(st.ctxt);
    return;
  }
  if (named(localname, "FinalDraft")) st.sawFinalDraft = true;
  if (!st.inContent()) {
    // Only the first Content element is read: contentSeen stays set after it closes, so a later
    // one is passed over.
    if (!st.contentSeen && named(localname, "Content")) {
      st.contentSeen = true;
      st.contentDepth = st.depth;
    }
    return;
  }
  if (named(localname, "Paragraph")) {
    ++st.paragraphsInContent;
    OpenParagraph p;
    for (int i = 0; i < attributeCount; ++i) {
      const xmlChar** a = attributes + 5 * i;  // localname, prefix, URI, value, end
      if (a[1] == nullptr && named(a[0], "Type")) {
        p.typed = true;
        // The attribute value is not NUL-terminated; it runs from a[3] up to a[4].
        p.type.assign(reinterpret_cast<const char*>(a[3]), static_cast<std::size_t>(a[4] - a[3]));
      }
    }
    // Reserving the slot now keeps the order of the start tags. An outer paragraph closes after
    // those nested in it but still comes before them in the result.
    p.slot = st.slots.size();
    st.slots.emplace_back();
    st.open.push_back(std::move(p));
  } else if (named(localname, "Text")) {
    ++st.openTextElements;
    // Each later Text element is set off by a space, so Text elements "Hello" and "there" give
    // "Hello there". Every open typed paragraph gets it, since outer ones collect the text of
    // nested ones too.
    for (auto& p : st.open) {
      if (!p.typed) continue;
      if (p.anyText) p.textElements += ' ';
      p.anyText = true;
    }
  }
}

void onEndElement(void* ctx, const xmlChar* localname, const xmlChar*, const xmlChar*) {
  ReadState& st = stateOf(ctx);
  // The value before the decrement is the depth this element had when it started. Content opened
  // at depth 2 is therefore recognised here by 2, while st.depth drops to 1.
  const int depth = st.depth--;
  if (!st.inContent()) return;
  if (depth == st.contentDepth) {
    st.contentDepth = -1;
    return;
  }
  if (named(localname, "Text")) {
    if (st.openTextElements > 0) --st.openTextElements;
  } else if (named(localname, "Paragraph") && !st.open.empty()) {
    OpenParagraph p = std::move(st.open.back());
    st.open.pop_back();
    if (!p.typed) return;  // the wrapper of a dual-dialogue block
    // An empty paragraph keeps its slot (its type is still reported) and is dropped later.
    std::string text(trimText(p.anyText ? p.textElements : p.ownText));
    st.slots[p.slot] = FdxParagraph{std::move(p.type), std::move(text)};
  }
}

// The parser may deliver one run of text in several pieces, so each is appended. CDATA and
// ignorable white space arrive here as well.
void onCharacters(void* ctx, const xmlChar* chars, int length) {
  ReadState& st = stateOf(ctx);
  if (st.open.empty() || length <= 0) return;
  const char* text = reinterpret_cast<const char*>(chars);
  for (auto& p : st.open) {
    if (!p.typed) continue;
    p.ownText.append(text, static_cast<std::size_t>(length));
    if (st.openTextElements > 0) p.textElements.append(text, static_cast<std::size_t>(length));
  }
}

FdxReadResult fail(FdxError error) {
  FdxReadResult r;
  r.error = std::move(error);
  return r;
}

// libxml2 usually ends its messages with a line break, hence the trim. The text is copied into the
// result and so outlives the parser context.
FdxReadResult parserFailure(xmlParserCtxt* ctxt) {
  const xmlError* e = xmlCtxtGetLastError(ctxt);
  std::string message = e && e->message ? std::string(trimText(e->message)) : std::string();
  if (message.empty()) message = "Unknown XML parsing error";
  return fail(FdxError::parse("XML parsing error: " + message, "XML_PARSE_ERROR"));
}

// xmlFreeParserCtxt leaves the document alone, and libxml2's default start-of-document handler,
// which stays in place, creates one. It is freed here first.
struct CtxtFree {
  void operator()(xmlParserCtxt* c) const {
    if (c->myDoc) xmlFreeDoc(c->myDoc);
    c->myDoc = nullptr;
    xmlFreeParserCtxt(c);
  }
};

}  // namespace

bool isKnownFdxParagraphType(std::string_view t) {
  for (const char* k : kKnownTypes)
    if (t == k) return true;
  return false;
}

// Types not named here become action, in line with the warning that readFdxParagraphs logs for
// unknown ones.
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
  // libxml2 takes the length as an int, so the cast below needs this bound.
  if (xml.size() > static_cast<std::size_t>(INT32_MAX))
    return fail(FdxError::validation("File validation failed"));

  std::unique_ptr<xmlParserCtxt, CtxtFree> ctxt(
      xmlCreateMemoryParserCtxt(xml.data(), static_cast<int>(xml.size())));
  if (!ctxt) return fail(FdxError::validation("Failed to parse FDX file"));
  ReadState st;
  st.ctxt = ctxt.get();
  ctxt->_private = &st;
  // The handler table belongs to this context, so replacing its entries affects this parse alone.
  xmlSAXHandler* sax = ctxt->sax;
  sax->getEntity = predefinedEntityOnly;
  sax->getParameterEntity = noParameterEntity;
  sax->resolveEntity = noExternalInput;
  sax->entityDecl = ignoreEntityDeclaration;
  sax->externalSubset = nullptr;
  sax->reference = nullptr;  // references to unknown entities stay unexpanded
  sax->startElementNs = onStartElement;
  sax->endElementNs = onEndElement;
  sax->characters = onCharacters;
  sax->cdataBlock = onCharacters;
  sax->ignorableWhitespace = onCharacters;
  sax->comment = nullptr;
  sax->processingInstruction = nullptr;
  xmlCtxtUseOptions(ctxt.get(), XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  // Encoding failures are also reported on the parser's generic channel; the error is returned
  // instead of printed.
  xmlGenericErrorFunc savedHandler = xmlGenericError;
  void* savedContext = xmlGenericErrorContext;
  xmlSetGenericErrorFunc(nullptr, quietGenericError);
  const int rc = xmlParseDocument(ctxt.get());
  // The generic error handler is not tied to this context, so the earlier one is put back before
  // any of the returns below.
  xmlSetGenericErrorFunc(savedContext, savedHandler);
  // Tested before the parser's own result, because a stopped parser also reports a failure and
  // would hide the real reason.
  if (st.tooDeep) {
    return fail(FdxError::parse("XML parsing error: elements nested deeper than " +
                                    std::to_string(kMaxFdxNesting) + " levels",
                                "XML_PARSE_ERROR"));
  }
  if (rc != 0 || !ctxt->wellFormed) return parserFailure(ctxt.get());

  if (!st.sawFinalDraft) return fail(FdxError::validation("Invalid FDX file: Missing FinalDraft root element"));
  if (!st.contentSeen) return fail(FdxError::validation("Invalid FDX file: Missing Content section"));
  // Wrappers count here too, so this means that Content has no Paragraph element at all.
  // Paragraphs that exist but yield no text lead to NO_CONTENT further down.
  if (st.paragraphsInContent == 0)
    return fail(FdxError::validation("Invalid FDX file: No Paragraph elements found in Content section"));

  FdxReadResult result;
  for (auto& slot : st.slots) {
    if (!slot) continue;
    FdxParagraph& p = *slot;
    if (!isKnownFdxParagraphType(p.type))
      common::logWarning("Unknown paragraph type: " + p.type + ", treating as Action");
    if (p.text.empty()) continue;
    // A text of at most 10000 bytes cannot be longer than 10000 characters.
    if (p.text.size() > kMaxFdxParagraphLength && textLength(p.text) > kMaxFdxParagraphLength) {
      common::logWarning("Paragraph text exceeds 10000 characters, truncating. Type: " + p.type);
      // Cut by the same measure of length that the test uses, not by bytes.
      p.text = std::string(prefixOfLength(p.text, kMaxFdxParagraphLength));
    }
    result.paragraphs.push_back(std::move(p));
  }
  if (result.paragraphs.empty())
    return fail(FdxError::parse("No valid content found in FDX file", "NO_CONTENT"));
  result.ok = true;
  return result;
}

// Writes the stored text directly, without first building a whole document in memory. An empty
// document supplies the frame, which is split just after the opening bracket of the root's
// children; the blocks go in between.
std::string storedDocumentOfFdxParagraphs(const std::vector<FdxParagraph>& paragraphs) {
  // The root as the stored form writes it, with the blocks written one by one into its children.
  editor::Document empty;
  empty.root.direction = std::nullopt;
  const std::string frame = editor::writeStoredDocument(empty);
  // This relies on the writer putting out "children":[ without spaces, and on the root's children
  // being the first match.
  const std::size_t split = frame.find("\"children\":[") + std::strlen("\"children\":[");
  std::string out;
  std::size_t bytes = 0;
  // The 220 bytes for each paragraph are an estimate of the markup around its text. It only sizes
  // the reservation, and the string can still grow.
  for (const auto& p : paragraphs) bytes += p.text.size() + 220;
  out.reserve(frame.size() + bytes);
  out.append(frame, 0, split);
  // One block serves for all paragraphs: only its type and the text of its single run change from
  // one to the next.
  editor::Block block;
  block.kind = editor::BlockKind::ScriptParagraph;
  block.element.direction = std::nullopt;
  block.children.push_back(editor::makeTextRun(""));
  bool first = true;
  for (const auto& p : paragraphs) {
    block.scriptType = std::string(elementTypeOfFdxParagraph(p.type));
    block.children[0].text = p.text;
    if (!first) out += ',';
    first = false;
    editor::appendStoredBlock(out, block);
  }
  out.append(frame, split, std::string::npos);
  return out;
}

std::optional<FdxError> checkFdxFile(std::string_view fileName, std::uint64_t size) {
  if (size > kMaxFdxFileSize) {
    // Hundredths of a megabyte, a half rounded upwards (printf would round it to even).
    unsigned long long whole = size / 1048576;
    // For 11000000 bytes, whole is 10 and the remainder 514240 gives 49 hundredths, shown as
    // 10.49.
    unsigned long long hundredths = (size % 1048576 * 100 + 524288) / 1048576;
    // Rounding can reach a full megabyte: 11534335 bytes, one short of 11 MB, give 10 and 100
    // hundredths, which must be shown as 11.00.
    if (hundredths == 100) {
      ++whole;
      hundredths = 0;
    }
    char mb[64];
    std::snprintf(mb, sizeof mb, "%llu.%02llu", whole, hundredths);
    return FdxError::validation(std::string("File too large (") + mb + "MB). Maximum size is 10MB.");
  }
  if (!endsWithIgnoringCase(fileName, ".fdx"))
    return FdxError::validation("Invalid file extension. Please select a .fdx file.");
  return std::nullopt;
}

namespace {

// The common end of both import paths: a failure is logged and copied with its message, code and
// name, while a success is converted to stored text.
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
  // The size is taken from the file system first, so that an oversized file is turned down without
  // being loaded.
  auto size = std::filesystem::file_size(path, ec);
  if (ec) {
    // A file that cannot even be measured is one that cannot be read.
    return finish(fail(FdxError::validation(std::filesystem::exists(path, ec) ? "File validation failed"
                                                                              : "Failed to read file")));
  }
  if (auto error = checkFdxFile(path.filename().string(), size)) return finish(fail(*error));
  auto bytes = common::readFile(path);
  if (!bytes) return finish(fail(FdxError::validation("Failed to read file")));
  // The file may have grown between measuring and reading, so the bytes actually read are checked
  // again. The dereference holds because checkFdxFile returns an error for any size above the
  // limit.
  if (bytes->size() > kMaxFdxFileSize) return finish(fail(*checkFdxFile(path.filename().string(), bytes->size())));
  return finish(readFdxParagraphs(*bytes));
}

}  // namespace penlore::interchange
