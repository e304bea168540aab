/*
 * Checks the two UUID generators, one name-based and one random, and the short record ids cut from
 * such UUIDs.
 */
#include "common/ids.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace penlore::common {
namespace {

TEST(Ids, Version5MatchesKnownDnsNamespaceValues) {
  struct Case {
    const char* name;
    const char* uuid;
  } cases[] = {
      {"python.org", "886313e1-3b8a-5372-9b90-0c9aee199e5d"},
      {"www.example.com", "2ed6657d-e927-568b-95e1-2665a8aea6a2"},
  };
  for (const auto& c : cases) EXPECT_EQ(uuidV5(c.name), c.uuid) << c.name;
}

TEST(Ids, Version4IsRandomAndWellFormed) {
  // The fixed 4 is the version digit, and the [89ab] after the next dash carries the variant bits.
  std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    std::string id = uuidV4();
    EXPECT_TRUE(std::regex_match(id, form)) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 100u);
}

TEST(Ids, RecordIdsTakeTheKindAndTwelveCharacters) {
  EXPECT_TRUE(std::regex_match(randomRecordId("project"),
                               std::regex("project-[0-9a-f]{8}-[0-9a-f]{3}")));
  // Twelve characters of the UUID are kept, counting the dash: "886313e1-3b8" from
  // "886313e1-3b8a-…".
  EXPECT_EQ(nameBasedRecordId("scene", "python.org"), "scene-886313e1-3b8");
  // Scope and name are joined with a colon before hashing, so the same name in another scope gets
  // another id.
  EXPECT_EQ(scopedRecordId("char", "script-abc", "MARY"), nameBasedRecordId("char", "script-abc:MARY"));
  EXPECT_NE(scopedRecordId("char", "script-abc", "MARY"), scopedRecordId("char", "script-abd", "MARY"));
}

}  // namespace
}  // namespace penlore::common
