#pragma once
// The thirteen collections of the local database, declared as data: field types and ranges,
// required fields, secondary indexes and schema versions. Every schema is closed: a document may
// hold only the fields listed for its collection. validateDocument checks a record against its
// schema before anything is written.

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace penlore::store {

enum class FieldType {
  String,
  Boolean,
  Number,     // any JSON number
  Integer,    // a number that is a multiple of 1
  StringArray,
  Object,
};

struct FieldSchema {
  std::string_view name;
  FieldType type;
  std::optional<double> minimum;           // inclusive
  std::optional<double> maximum;           // inclusive
  std::optional<std::size_t> maxLength;    // characters (code points)
  std::vector<std::string_view> allowed;   // closed list of values, empty for any
};

struct CollectionSchema {
  std::string_view name;
  int version = 0;
  std::vector<FieldSchema> fields;
  std::vector<std::string_view> required;
  std::vector<std::string_view> indexes;
  bool hasEnvelope = false;
  // Indexes over several fields together, for lookups the storage itself makes.
  std::vector<std::vector<std::string_view>> compoundIndexes;

  const FieldSchema* field(std::string_view fieldName) const;
};

// Every timestamp is an integer number of milliseconds in [0, kMaxTimestamp].
inline constexpr double kMaxTimestamp = 9999999999999.0;
inline constexpr double kMaxDocumentOrder = 99999999.0;
inline constexpr double kMaxVersionNumber = 999999999.0;
inline constexpr std::size_t kMaxIdLength = 100;

// The collections in the order in which they are created.
const std::vector<CollectionSchema>& collectionSchemas();
// The schema of a collection, or nullptr for a name that is not a collection.
const CollectionSchema* findCollectionSchema(std::string_view name);

// The collections whose records carry the sync envelope and reach the server, in the order used
// wherever all of them are walked.
const std::vector<std::string_view>& synchronisedCollections();

// The rules a document breaks, one text per broken rule; empty when the document is valid.
std::vector<std::string> validateDocument(const CollectionSchema& schema,
                                          const nlohmann::json& document);

}  // namespace penlore::store
