#pragma once
// Scene and entity extraction: the scenes, outline entries, characters and locations of a script,
// derived from its stored document. The calculation is pure; EntityCalculator debounces requests
// so that only the last of a quick succession is calculated.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/scheduler.h"

namespace penlore::editor {

struct SceneCharacter {
  std::string id;
  std::string name;
  std::string color;
  bool operator==(const SceneCharacter&) const = default;
};

struct SceneEntry {
  std::string id;
  std::int64_t number = 0;  // 1-based
  std::string title;
  std::optional<std::string> excerpt;
  std::vector<SceneCharacter> characters;
  std::int64_t documentOrder = 0;
  std::optional<std::string> color;  // chosen by the writer, carried over
  bool operator==(const SceneEntry&) const = default;
};

struct OutlineEntry {
  std::string id;
  std::int64_t level = 1;
  std::string title;
  std::int64_t documentOrder = 0;
  std::optional<std::string> color;
  bool operator==(const OutlineEntry&) const = default;
};

// A character, location or prop.
struct NamedEntity {
  std::string id;
  std::string name;
  std::string color;
  std::optional<std::string> description;  // written by the writer, carried over
  bool operator==(const NamedEntity&) const = default;
};

struct EntityLists {
  std::vector<SceneEntry> scenes;
  std::vector<OutlineEntry> outlines;
  std::vector<NamedEntity> characters;
  std::vector<NamedEntity> locations;
  std::vector<NamedEntity> props;  // always empty from the calculator
  bool operator==(const EntityLists&) const = default;
};

// The colour of a character or location: a 31-multiplier hash over the name's UTF-16 code units
// picks one of sixteen colour names.
std::string entityColor(std::string_view name);

// Identifiers of derived records, scoped by the script: "<kind>-" + 12 characters of a
// version-5 UUID of "<scriptId>:<key>".
std::string sceneId(std::string_view scriptId, std::int64_t number, std::string_view title);
std::string outlineId(std::string_view scriptId, std::int64_t level, std::string_view title,
                      std::int64_t documentOrder);
std::string characterId(std::string_view scriptId, std::string_view upperName);
std::string locationId(std::string_view scriptId, std::string_view location);
std::string propId(std::string_view scriptId, std::string_view name);

// The location named by a scene heading ("INT. KITCHEN - DAY" gives "KITCHEN"), if any.
std::optional<std::string> headingLocation(std::string_view heading);
// The name a character cue stands for: extensions in parentheses removed, upper-cased.
std::string cueName(std::string_view cue);

// The five lists for the stored content of a script. Content that is not valid JSON is logged
// and gives what was found before the failure (nothing); content without a root gives empty lists.
EntityLists calculateEntities(std::string_view content, std::string_view scriptId);

// A comment as the scene assignment needs it.
struct NoteRef {
  std::string id;
  std::string inlineMarkId;
};
// For each scene id, the ids of the comments whose marks lie in that scene (in the order of
// `notes`). Empty when the content, the notes or the scenes are empty.
std::map<std::string, std::vector<std::string>> computeSceneNotesMap(
    std::string_view content, const std::vector<NoteRef>& notes,
    const std::vector<SceneEntry>& scenes);

// Debounced calculation requests: a request runs only when no newer one has come for 500 ms;
// an overtaken request is dropped together with its completion.
class EntityCalculator {
 public:
  static constexpr common::Millis kDebounceMs = 500;
  using Done = std::function<void(const EntityLists&)>;

  explicit EntityCalculator(common::Scheduler& scheduler);
  EntityCalculator(const EntityCalculator&) = delete;
  EntityCalculator& operator=(const EntityCalculator&) = delete;

  void queueEntityCalculation(std::string content, std::string scriptId, Done completion);
  bool pending() const { return debouncer_.pending(); }
  // Runs a waiting request now (used when the application closes).
  void flush() { debouncer_.flush(); }
  // Number of calculations run (for diagnostics and tests).
  std::size_t calculations() const { return calculations_; }

 private:
  common::Debouncer debouncer_;
  std::size_t calculations_ = 0;
};

}  // namespace penlore::editor
