/*
 * Upgrades one stored JSON document by running it through numbered steps, each of which edits the
 * document in place. migrateDocument drives the loop, and applyStep picks the change from the
 * collection name and the step number. Step 1 is shared by all collections and goes through
 * stampEnvelope; later steps belong to one collection. A combination with no change of its own
 * passes through untouched, and a step that returns false ends the run without a document.
 */
#include "store/migrations.h"

#include <nlohmann/json.hpp>

#include "store/schemas.h"

namespace penlore::store {

namespace {

using Json = nlohmann::json;

// Follows JavaScript's idea of a false value: a missing field, null, "", 0 and false are empty.
// Arrays and objects count as filled even with nothing in them.
bool isEmpty(const Json& document, const char* field) {
  auto it = document.find(field);
  if (it == document.end() || it->is_null()) return true;
  if (it->is_string()) return it->get_ref<const std::string&>().empty();
  if (it->is_number()) return it->get<double>() == 0;
  if (it->is_boolean()) return !it->get<bool>();
  return false;
}

// Step 1 of every collection with migrations. Only collections that carry the sync envelope get
// its fields; the queue has no envelope, so its step 1 leaves documents unchanged.
void stampEnvelope(std::string_view collection, Json& document, common::Millis now) {
  const CollectionSchema* schema = findCollectionSchema(collection);
  if (!schema || !schema->hasEnvelope) return;
  if (isEmpty(document, "syncStatus")) document["syncStatus"] = "pending";
  if (isEmpty(document, "localModifiedAt")) document["localModifiedAt"] = now;
}

// Applies step `step` (the one that produces version `step`); false drops the document.
bool applyStep(std::string_view collection, int step, Json& document, common::Millis now) {
  if (step == 1) {
    stampEnvelope(collection, document, now);
    return true;
  }
  if (collection == "scenes" && step == 3) {
    // A missing or non-numeric number gives the order 0.
    auto number = document.find("number");
    document["documentOrder"] =
        (number != document.end() && number->is_number()) ? *number : Json(0);
    return true;
  }
  if (collection == "notes" && step == 2) {
    // A note without a mark id is dropped; the others lose two fields.
    if (isEmpty(document, "inlineMarkId")) return false;
    document.erase("type");
    document.erase("targetNodeKey");
    return true;
  }
  if (collection == "user_preferences") {
    switch (step) {
      case 2:
        document["showMainSidebar"] = true;
        document["showSceneSidebar"] = true;
        break;
      case 3:
        document["mainSidebarWidth"] = 13;
        document["sceneSidebarWidth"] = 20;
        break;
      case 4:
        document["focusModeEnabled"] = false;
        break;
      case 5:
        document["paginationEnabled"] = false;
        break;
      case 6:
        document["showSceneNotes"] = true;
        break;
      case 7:
        document["scrollSyncEnabled"] = true;
        break;
      case 8:
        document["outlineVisible"] = true;
        break;
      case 9:
        document["showOutlinesInSidebar"] = true;
        break;
      case 10:
        document["editorFontSize"] = 16;
        break;
      case 11:
        document["lockScriptToolbar"] = true;
        break;
      default:
        break;
    }
  }
  return true;
}

}  // namespace

std::optional<Json> migrateDocument(std::string_view collection, Json document, int fromVersion,
                                    int toVersion, common::Millis now) {
  // Going from version 1 to 3 runs steps 2 and 3; with equal versions no step runs and the
  // document comes back as it was.
  for (int step = fromVersion + 1; step <= toVersion; ++step) {
    if (!applyStep(collection, step, document, now)) return std::nullopt;
  }
  return document;
}

}  // namespace penlore::store
