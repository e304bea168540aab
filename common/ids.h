#pragma once
// Record identifiers: "<kind>-<first 12 characters of a UUID>" (8 hex digits, a hyphen, 3 hex
// digits). Projects, scripts and the anonymous user take random version-4 UUIDs; scenes,
// outlines and entities take name-based version-5 UUIDs in the DNS namespace, so the same name
// gives the same id on every machine. Notes and comment marks use whole UUIDs.

#include <string>
#include <string_view>

namespace penlore::common {

// Canonical lower-case text of a random (version 4) UUID.
std::string uuidV4();
// Canonical text of the name-based (version 5, SHA-1) UUID of `name` in `namespaceUuid`
// (the DNS namespace unless given).
std::string uuidV5(std::string_view name,
                   std::string_view namespaceUuid = "6ba7b810-9dad-11d1-80b4-00c04fd430c8");

// "<kind>-" and the first 12 characters of uuid.
std::string recordIdFromUuid(std::string_view kind, std::string_view uuid);
// A random record id, e.g. randomRecordId("project") == "project-1b9d6bcd-bbf".
std::string randomRecordId(std::string_view kind);
// A name-based record id; with a scope the name hashed is "<scope>:<name>".
std::string nameBasedRecordId(std::string_view kind, std::string_view name);
std::string scopedRecordId(std::string_view kind, std::string_view scope, std::string_view name);

}  // namespace penlore::common
