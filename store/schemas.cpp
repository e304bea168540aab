/*
 * Builds the table of collections with their field rules and checks JSON documents against it.
 * Small helpers describe single fields, buildSchemas combines them into collections, and
 * collectionSchemas builds that table on first use and keeps it, so the lookups can return
 * pointers into it. validateDocument finds the rule for each field of a document and lets
 * checkField add messages to a shared list; an empty list means the document passed. Synchronised
 * collections also receive a common set of envelope fields.
 */
#include "store/schemas.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace penlore::store {

namespace {

// Names are held as views, so they must outlive the schema; the string literals used below do.
// Without `maxLength` a text may have any length.
FieldSchema str(std::string_view name, std::optional<std::size_t> maxLength = std::nullopt) {
  return {name, FieldType::String, std::nullopt, std::nullopt, maxLength, {}};
}
// Used for a record's own id and for ids that point to other records, so both share one length
// limit.
FieldSchema ref(std::string_view name) { return str(name, kMaxIdLength); }
FieldSchema boolean(std::string_view name) {
  return {name, FieldType::Boolean, std::nullopt, std::nullopt, std::nullopt, {}};
}
// Either bound may be left out, and both are inclusive. Fractions are allowed; use integer() where
// they are not.
FieldSchema number(std::string_view name, std::optional<double> min = std::nullopt,
                   std::optional<double> max = std::nullopt) {
  return {name, FieldType::Number, min, max, std::nullopt, {}};
}
FieldSchema integer(std::string_view name, double min, double max) {
  return {name, FieldType::Integer, min, max, std::nullopt, {}};
}
FieldSchema timestamp(std::string_view name) { return integer(name, 0, kMaxTimestamp); }
FieldSchema strings(std::string_view name) {
  return {name, FieldType::StringArray, std::nullopt, std::nullopt, std::nullopt, {}};
}
// A value must satisfy both the length limit and the list. The comparison is exact, including
// case.
FieldSchema oneOf(std::string_view name, std::size_t maxLength,
                  std::vector<std::string_view> allowed) {
  return {name, FieldType::String, std::nullopt, std::nullopt, maxLength, std::move(allowed)};
}

// The four envelope fields, appended to every synchronised collection.
void addEnvelope(CollectionSchema& schema) {
  // remoteModifiedAt and isDeleted stay optional: a record saved locally without them still
  // passes, while syncStatus and localModifiedAt must be present.
  schema.hasEnvelope = true;
  schema.fields.push_back(oneOf("syncStatus", 20, {"pending", "synced", "conflict", "error"}));
  schema.fields.push_back(timestamp("localModifiedAt"));
  schema.fields.push_back(timestamp("remoteModifiedAt"));
  schema.fields.push_back(boolean("isDeleted"));
  schema.required.push_back("syncStatus");
  schema.required.push_back("localModifiedAt");
  schema.indexes.push_back("syncStatus");
  schema.indexes.push_back("localModifiedAt");
}

// The collection's own lists come first and the envelope is added to them, so callers must not
// name the envelope fields themselves.
CollectionSchema synced(std::string_view name, int version, std::vector<FieldSchema> fields,
                        std::vector<std::string_view> required,
                        std::vector<std::string_view> indexes) {
  // The final false is replaced by addEnvelope just below.
  CollectionSchema schema{name, version, std::move(fields), std::move(required),
                          std::move(indexes), false};
  addEnvelope(schema);
  return schema;
}

// Characters, locations and props have the same shape; a field needed by just one of them calls
// for a separate definition.
CollectionSchema entity(std::string_view name) {
  return synced(name, 1,
                {ref("id"), str("name"), str("description"), str("color"), ref("scriptId")},
                {"id", "name", "scriptId"}, {"scriptId"});
}

// A field absent from its collection's list here is refused by validateDocument, so a new record
// field has to be added here too. Fields that are listed but not required may be missing, but may
// not be null.
std::vector<CollectionSchema> buildSchemas() {
  std::vector<CollectionSchema> all;
  all.push_back(synced("projects", 2,
                       {ref("id"), str("name"), boolean("isPrivate"), strings("scriptIds"),
                        ref("userId"), timestamp("deletedAt")},
                       {"id", "name", "isPrivate", "userId"}, {"userId", "isPrivate"}));
  all.push_back(synced("scripts", 5,
                       {ref("id"), str("title"), str("content"), str("cursorPosition"),
                        ref("projectId"), strings("sceneIds"), strings("characterIds"),
                        strings("locationIds"), strings("propIds"), boolean("isCompressed"),
                        number("originalSize", 0), number("compressedSize", 0),
                        timestamp("deletedAt"), boolean("isFavorite")},
                       {"id", "title", "projectId"}, {"projectId"}));
  all.push_back(synced(
      "script_versions", 1,
      {ref("id"), ref("scriptId"), integer("versionNumber", 1, kMaxVersionNumber), str("title"),
       str("content"), str("cursorPosition"), timestamp("createdAt"), ref("createdBy"),
       boolean("isAutoSave"), boolean("isCompressed"), number("originalSize", 0),
       number("compressedSize", 0), number("sceneCount", 0), number("characterCount", 0),
       number("wordCount", 0)},
      {"id", "scriptId", "versionNumber", "title", "content", "createdAt", "createdBy",
       "isAutoSave"},
      {"scriptId", "createdAt", "versionNumber"}));
  all.push_back(synced("script_metadata", 1,
                       {ref("id"), ref("scriptId"), str("title"), str("author"), str("writtenBy"),
                        str("basedOn"), str("contactInfo"), str("draftDate"), str("copyright")},
                       {"id", "scriptId", "title", "author", "writtenBy"}, {"scriptId"}));
  // `number` may be negative or fractional, since it has no bounds, while documentOrder must be a
  // whole number from 0 up.
  all.push_back(synced("scenes", 4,
                       {ref("id"), number("number"), str("title"), str("excerpt"),
                        strings("characterIds"), str("color"),
                        integer("documentOrder", 0, kMaxDocumentOrder), ref("scriptId")},
                       {"id", "number", "title", "documentOrder", "scriptId"},
                       {"scriptId", "documentOrder"}));
  // `level` is a plain number from 1 to 3, so 2.5 would pass as well.
  all.push_back(synced("outlines", 1,
                       {ref("id"), number("level", 1, 3), str("title"),
                        integer("documentOrder", 0, kMaxDocumentOrder), str("color"),
                        ref("scriptId")},
                       {"id", "level", "title", "documentOrder", "scriptId"},
                       {"scriptId", "documentOrder"}));
  all.push_back(entity("characters"));
  all.push_back(entity("locations"));
  all.push_back(entity("props"));
  all.push_back(synced("notes", 3,
                       {ref("id"), ref("scriptId"), ref("sceneId"), str("content"),
                        str("color", 20), str("inlineMarkId", 100), ref("createdBy"),
                        str("createdByName"), str("createdByAvatar"), timestamp("createdAt"),
                        timestamp("updatedAt"), boolean("isResolved")},
                       {"id", "scriptId", "content", "color", "inlineMarkId", "createdBy",
                        "createdByName", "createdAt", "updatedAt"},
                       {"scriptId", "inlineMarkId"}));
  // Built directly instead of through synced(), so it has no envelope: a queue entry carrying
  // syncStatus would be reported as having an unknown field. `data` is optional, which lets a
  // delete be stored without it.
  all.push_back(CollectionSchema{
      "sync_queue",
      1,
      {ref("id"), str("collectionName"), ref("documentId"),
       oneOf("operation", 20, {"create", "update", "delete"}),
       {"data", FieldType::Object, std::nullopt, std::nullopt, std::nullopt, {}},
       integer("retryCount", 0, 10), number("lastAttempt"), str("error"), timestamp("createdAt")},
      {"id", "collectionName", "documentId", "operation", "retryCount", "createdAt"},
      {"createdAt", "retryCount"},
      false,
      {{"collectionName", "documentId"}}});
  // Only the id is required, so a state record can exist before a first sync time is known.
  all.push_back(CollectionSchema{"sync_state",
                                 0,
                                 {ref("id"), str("lastSyncAt"), str("lastSyncUserId", 100)},
                                 {"id"},
                                 {},
                                 false});
  // Apart from the two ids and the envelope's required fields, each setting is optional, so a
  // record may hold just some of them.
  all.push_back(synced(
      "user_preferences", 13,
      {ref("id"), ref("userId"), strings("openProjectIds"), strings("openScriptIds"),
       strings("openSceneIds"), strings("openCharacterIds"), strings("openLocationIds"),
       strings("openPropIds"), boolean("privateSectionOpen"), boolean("publicSectionOpen"),
       boolean("showMainSidebar"), boolean("showSceneSidebar"), number("mainSidebarWidth", 0, 100),
       number("sceneSidebarWidth", 0, 100), ref("activeScriptId"), boolean("focusModeEnabled"),
       boolean("paginationEnabled"), boolean("commentingModeEnabled"), boolean("showSceneNotes"),
       boolean("showOutlinesInSidebar"), boolean("scrollSyncEnabled"), boolean("outlineVisible"),
       number("editorFontSize", 8, 32), boolean("lockScriptToolbar"), str("keyboardShortcuts"),
       str("uiOrder")},
      {"id", "userId"}, {"userId"}));
  return all;
}

// Whole numbers print without decimals: 32.0 gives "32", while 0.5 gives "0.500000". The size
// limit keeps the conversion to long long within range.
std::string describeNumber(double value) {
  if (std::floor(value) == value && std::fabs(value) < 1e15) {
    return std::to_string(static_cast<long long>(value));
  }
  return std::to_string(value);
}

// The article is part of the text because checkField puts it straight after "must be".
const char* typeName(FieldType type) {
  switch (type) {
    case FieldType::String:
      return "a string";
    case FieldType::Boolean:
      return "a boolean";
    case FieldType::Number:
      return "a number";
    case FieldType::Integer:
      return "an integer";
    case FieldType::StringArray:
      return "an array of strings";
    case FieldType::Object:
      return "an object";
  }
  // Reached only by a value outside the enumeration, as the switch handles the listed ones.
  return "a value";
}

// A JSON null matches none of the types, so a null field always fails. That is why saveRecord
// erases null fields before it writes.
bool hasType(const nlohmann::json& value, FieldType type) {
  switch (type) {
    case FieldType::String:
      return value.is_string();
    case FieldType::Boolean:
      return value.is_boolean();
    case FieldType::Number:
      // NaN and infinity would be stored as null and break the record's next save.
      return value.is_number() && std::isfinite(value.get<double>());
    case FieldType::Integer:
      if (value.is_number_integer()) return true;
      if (value.is_number_float()) {
        // A whole number stored as floating point is accepted: 3.0 passes, 3.5 does not.
        double d = value.get<double>();
        return std::isfinite(d) && std::floor(d) == d;
      }
      return false;
    case FieldType::StringArray:
      if (!value.is_array()) return false;
      // An empty array passes, since it has no item that could fail.
      return std::all_of(value.begin(), value.end(),
                         [](const nlohmann::json& item) { return item.is_string(); });
    case FieldType::Object:
      return value.is_object();
  }
  return false;
}

// Adds a message for each broken rule and leaves earlier ones in place, so one field can yield
// several.
void checkField(const FieldSchema& field, const nlohmann::json& value,
                std::vector<std::string>& failures) {
  const std::string name(field.name);
  if (!hasType(value, field.type)) {
    failures.push_back("field '" + name + "' must be " + typeName(field.type));
    // The later checks assume the right type, so a wrong one gives a single message and ends here.
    return;
  }
  if (value.is_number()) {
    double d = value.get<double>();
    // Bounds are inclusive: an outline level of 3 passes, and 4 gives "field 'level' must be at
    // most 3".
    if (field.minimum && d < *field.minimum) {
      failures.push_back("field '" + name + "' must be at least " +
                         describeNumber(*field.minimum));
    }
    if (field.maximum && d > *field.maximum) {
      failures.push_back("field '" + name + "' must be at most " +
                         describeNumber(*field.maximum));
    }
  }
  if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    if (field.maxLength) {
      // Characters are counted as code points; the text is UTF-8.
      std::size_t characters = 0;
      for (unsigned char c : text) {
        // Bytes of the form 10xxxxxx continue a character and are skipped. The letter é is C3 A9:
        // C3 is counted, A9 is not, so it adds one character and not two.
        if ((c & 0xC0) != 0x80) ++characters;
      }
      if (characters > *field.maxLength) {
        failures.push_back("field '" + name + "' must be at most " +
                           std::to_string(*field.maxLength) + " characters long");
      }
    }
    // An empty list means that any text is allowed.
    if (!field.allowed.empty() &&
        std::find(field.allowed.begin(), field.allowed.end(), text) == field.allowed.end()) {
      std::string list;
      for (auto v : field.allowed) {
        // The separator is added before each value but the first, giving "create", "update",
        // "delete" for the queue's operation.
        if (!list.empty()) list += ", ";
        list += '"';
        list += v;
        list += '"';
      }
      failures.push_back("field '" + name + "' must be one of " + list);
    }
  }
}

}  // namespace

// The pointer refers into `fields` and stays valid only while that vector is unchanged; an unknown
// name gives null. The comparison is case-sensitive.
const FieldSchema* CollectionSchema::field(std::string_view fieldName) const {
  for (const auto& f : fields) {
    if (f.name == fieldName) return &f;
  }
  return nullptr;
}

// The static is initialised once, even if several threads make the first call together, and is
// constant afterwards. References and pointers into it therefore stay valid while the program
// runs.
const std::vector<CollectionSchema>& collectionSchemas() {
  static const std::vector<CollectionSchema> schemas = buildSchemas();
  return schemas;
}

// Callers must test for null, which is the answer for a name not in the table.
const CollectionSchema* findCollectionSchema(std::string_view name) {
  for (const auto& schema : collectionSchemas()) {
    if (schema.name == name) return &schema;
  }
  return nullptr;
}

// Kept by hand beside buildSchemas: a collection added there through synced() must be listed here
// too. sync_queue and sync_state are left out, having no envelope.
const std::vector<std::string_view>& synchronisedCollections() {
  static const std::vector<std::string_view> names = {
      "projects", "scripts", "script_metadata", "scenes",          "outlines",        "characters",
      "locations", "props",  "notes",           "script_versions", "user_preferences"};
  return names;
}

// Gathers all the problems instead of stopping at the first, so a caller can report them together.
std::vector<std::string> validateDocument(const CollectionSchema& schema,
                                          const nlohmann::json& document) {
  std::vector<std::string> failures;
  if (!document.is_object()) {
    failures.push_back("the document must be an object");
    // Without an object there are no fields to look at, so the remaining checks are skipped.
    return failures;
  }
  for (auto it = document.begin(); it != document.end(); ++it) {
    const FieldSchema* field = schema.field(it.key());
    if (!field) {
      failures.push_back("field '" + it.key() + "' is not part of the schema");
      // An unknown field has no rule to check against, but the loop goes on to the other fields.
      continue;
    }
    checkField(*field, it.value(), failures);
  }
  for (auto name : schema.required) {
    // This tests presence only; a required field that is present but null was already reported by
    // its type check.
    if (!document.contains(name)) {
      failures.push_back("field '" + std::string(name) + "' is required");
    }
  }
  auto id = document.find("id");
  // An empty id passes the type and length checks, so it needs its own test. For sync_state, {id:
  // ""} gives just this message and {} just "is required".
  if (id != document.end() && id->is_string() && id->get_ref<const std::string&>().empty()) {
    failures.push_back("field 'id' must not be empty");
  }
  return failures;
}

}  // namespace penlore::store
