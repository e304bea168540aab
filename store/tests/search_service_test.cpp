// Search over stored scripts and comments: a small workspace of documents (one stored
// compressed) and a table of queries with the hits they must give.
#include "store/search_service.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "store/content_manager.h"
#include "store/search_index.h"
#include "store/tests/store_helpers.h"

namespace penlore::store {
namespace {

using nlohmann::json;
using testing::saveOk;

// A block of the stored form: "h:" heading, "a:" action, "o:" outline, "p:" plain paragraph,
// "-" a page break. A "|" in the text splits it into two runs with a line break between.
json block(const std::string& spec) {
  // A page break has no "kind:text" form, so it returns before the prefix is cut off. It carries
  // no children, and the expected offsets and paragraph numbers below count nothing for it.
  if (spec == "-") return {{"type", "page-break"}, {"version", 1}};
  const std::string kind = spec.substr(0, 2);
  const std::string text = spec.substr(2);
  json children = json::array();
  std::size_t start = 0;
  while (true) {
    // Cuts the text at each bar: "a:x|y" gives the runs "x" and "y" with a linebreak node between
    // them. On the last run bar is npos, so the count passed to substr is huge and is clamped to
    // the rest of the text. A text without a bar, even an empty one, still gives one run.
    const std::size_t bar = text.find('|', start);
    children.push_back({{"type", "text"}, {"text", text.substr(start, bar - start)}, {"format", 0}});
    if (bar == std::string::npos) break;
    children.push_back({{"type", "linebreak"}, {"version", 1}});
    start = bar + 1;
  }
  json node = {{"children", children}, {"direction", "ltr"}};
  if (kind == "o:") {
    node["type"] = "outline";
    node["outlineLevel"] = 1;
  } else if (kind == "p:") {
    node["type"] = "paragraph";
  } else {
    node["type"] = "script-paragraph";
    // Any prefix other than "o:", "p:" and "h:" ends up as an action, so a mistyped prefix does
    // not fail here.
    node["scriptType"] = kind == "h:" ? "heading" : "action";
  }
  return node;
}

std::string document(const std::vector<std::string>& blocks) {
  json children = json::array();
  for (const auto& b : blocks) children.push_back(block(b));
  return json{{"root", {{"children", children}, {"type", "root"}, {"version", 1}}}}.dump();
}

// Helpers that write records and search them. It does not derive from ::testing::Test, so
// SearchTable can mix it in and other tests can create one as a local variable.
struct SearchWorld : testing::StoreFixture {
  void project(const std::string& id, const std::string& name, const std::string& owner, bool trashed = false) {
    json record = {{"id", id}, {"name", name}, {"isPrivate", true}, {"userId", owner}};
    // A live record has no deletedAt field at all; setting it, whatever the time, is what puts the
    // record in the trash.
    if (trashed) record["deletedAt"] = 1000;
    saveOk(*records, "projects", record);
  }
  void script(const std::string& id, const std::string& projectId, const std::string& title,
              const std::string& content, bool compressed = false, bool trashed = false) {
    json record = {{"id", id}, {"title", title}, {"projectId", projectId}, {"content", content}};
    if (compressed) {
      CompressedContent packed = compressContent(content);
      // A failed ASSERT returns from this helper only, not from the test calling it: the script
      // would then not be saved and later expectations would fail too, so look for this message
      // first.
      ASSERT_TRUE(packed.isCompressed) << "the fixture must be large enough to be stored compressed";
      record["content"] = packed.content;
      record["isCompressed"] = true;
    }
    if (trashed) record["deletedAt"] = 1000;
    saveOk(*records, "scripts", record);
  }
  // The mark id is derived from the note's id, so a test can tell which note a result came from by
  // its inlineMarkId.
  void note(const std::string& id, const std::string& scriptId, const std::string& content, bool resolved = false) {
    saveOk(*records, "notes",
           {{"id", id}, {"scriptId", scriptId}, {"content", content}, {"color", "yellow"},
            {"inlineMarkId", "mark-" + id}, {"createdBy", "user-1"}, {"createdByName", "Ann"},
            {"createdAt", 1}, {"updatedAt", 1}, {"isResolved", resolved}});
  }
  std::vector<SearchResult> search(const std::string& query, SearchOptions options = {},
                                   const std::string& user = "user-1") {
    // The null index makes each search read the stored records directly; the tests of the index
    // call searchScripts themselves with one.
    return searchScripts(*db, nullptr, query, user, options);
  }
};

// "<id> <matchIndex> <title>" of each result, in order.
std::vector<std::string> summary(const std::vector<SearchResult>& results) {
  // The result ids carry the kind of hit and, for scripts, the offset: "script-script-1-31" is a
  // hit at offset 31 of the joined text of script-1, and "note-note-1" is the comment note-1.
  std::vector<std::string> out;
  for (const auto& r : results) out.push_back(r.id + " " + std::to_string(r.matchIndex) + " " + r.title);
  return out;
}

std::string repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// SetUp builds the same workspace anew for each test. Besides the scripts that should be found, it
// holds one "kettle" for each reason to leave a text out, so a filter that stops working shows up
// as an extra hit.
class SearchTable : public ::testing::Test, public SearchWorld {
 protected:
  void SetUp() override {
    project("project-a", "Alpha", "user-1");
    project("project-b", "Bin", "user-1", /*trashed=*/true);
    project("project-c", "Theirs", "user-2");
    script("script-1", "project-a", "Pilot",
           document({"o:ACT ONE", "h:INT. KITCHEN - DAY", "a:The kettle whistles.|Ann turns.", "-",
                     "h:EXT. GARDEN - NIGHT", "a:A Kettle of fish."}));
    // No block here is a heading, so hits in this script are expected with an empty title.
    script("script-2", "project-a", "Notes", document({"a:No heading here, just a kettle.", "p:plain kettle"}));
    // Stored compressed: the word six times, padded above the compression threshold.
    std::vector<std::string> long_blocks = {"h:INT. HALL - DAY"};
    // The filler sentence is 25 characters, so a block is 5 + 60 * 25 = 1505, or 1506 with the
    // line break after it. The heading and its break take 16, which puts the hits at 16, 1522,
    // 3028, 4534 and 6040. The sixth, at 7546, is there to be cut off by the limit of five per
    // script.
    for (int i = 0; i < 6; ++i) long_blocks.push_back("a:Lamp " + repeated("quiet dust settles here. ", 60));
    script("script-3", "project-a", "Long", document(long_blocks), /*compressed=*/true);
    script("script-4", "project-a", "Trashed", document({"a:kettle in the bin"}), false, /*trashed=*/true);
    // The script itself is not trashed, only its project: the search has to look at both. note-3
    // below tests the same for comments.
    script("script-5", "project-b", "In a trashed project", document({"a:kettle"}));
    script("script-6", "project-c", "Another user's", document({"a:kettle"}));
    // The raw content holds the word but is not valid JSON. It must give no hit, and must not stop
    // the search of the other scripts.
    script("script-7", "project-a", "Broken", "{not json kettle");
    note("note-1", "script-1", "Make the kettle louder");
    note("note-2", "script-1", "kettle, resolved", /*resolved=*/true);
    note("note-3", "script-5", "kettle on a trashed project");
  }
};

TEST_F(SearchTable, QueriesGiveTheirHits) {
  // The second column of an expected hit is the number of the paragraph the hit starts in, from 0,
  // and the title is the last script heading at or before it. In script-1 "ACT ONE" is paragraph 0
  // and the kitchen heading 1, so the first kettle is in paragraph 2. An outline block is numbered
  // but does not count as a heading, which leaves the title of "act one" empty.
  struct Case {
    const char* name;
    std::string query;
    SearchOptions options;
    std::vector<std::string> expected;
  };
  SearchOptions caseSensitive;
  caseSensitive.caseSensitive = true;
  SearchOptions activeSecond;
  activeSecond.activeScriptId = "script-2";
  SearchOptions limitThree;
  // One less than the four script hits for "kettle", so the page is full before script-2's second
  // hit and before any comment.
  limitThree.limit = 3;
  // script-1's joined text: "ACT ONE\nINT. KITCHEN - DAY\nThe kettle whistles.Ann turns.\n
  // EXT. GARDEN - NIGHT\nA Kettle of fish."
  const std::vector<Case> cases = {
      {"one character searches nothing", "k", {}, {}},
      {"two characters after trimming", " k ", {}, {}},
      {"case-insensitive, hits across scripts, then open comments",
       "kettle",
       {},
       {"script-script-1-31 2 INT. KITCHEN - DAY", "script-script-1-80 4 EXT. GARDEN - NIGHT",
        "script-script-2-24 0 ", "script-script-2-38 1 ", "note-note-1 0 "}},
      {"case-sensitive", "Kettle", caseSensitive, {"script-script-1-80 4 EXT. GARDEN - NIGHT"}},
      {"hits in the active script come first", "kettle", activeSecond,
       {"script-script-2-24 0 ", "script-script-2-38 1 ", "script-script-1-31 2 INT. KITCHEN - DAY",
        "script-script-1-80 4 EXT. GARDEN - NIGHT", "note-note-1 0 "}},
      {"the limit stops the scan and leaves comments out", "kettle", limitThree,
       {"script-script-1-31 2 INT. KITCHEN - DAY", "script-script-1-80 4 EXT. GARDEN - NIGHT",
        "script-script-2-24 0 "}},
      {"an outline heading is a paragraph", "act one", {}, {"script-script-1-0 0 "}},
      {"runs of one paragraph join without the line break", "whistles.ann", {},
       {"script-script-1-38 2 INT. KITCHEN - DAY"}},
      {"a query may span paragraphs", "day\nthe", {}, {"script-script-1-23 1 INT. KITCHEN - DAY"}},
      {"compressed content, five hits per script", "lamp", {},
       {"script-script-3-16 1 INT. HALL - DAY", "script-script-3-1522 2 INT. HALL - DAY",
        "script-script-3-3028 3 INT. HALL - DAY", "script-script-3-4534 4 INT. HALL - DAY",
        "script-script-3-6040 5 INT. HALL - DAY"}},
      {"only comments", "louder", {}, {"note-note-1 0 "}},
      {"nothing", "teapot", {}, {}},
  };
  for (const auto& c : cases) {
    // EXPECT and the case name let the remaining rows run after one fails and show which row it
    // was.
    EXPECT_EQ(summary(search(c.query, c.options)), c.expected) << c.name;
  }
}

TEST_F(SearchTable, ResultsCarryTheirScriptProjectAndText) {
  // The query's case differs from both stored spellings, so the matchedText checks below show that
  // it is taken from the script and not from the query.
  auto results = search("KETTLE");
  // Must be an ASSERT, as the lines below index up to results[4]: four script hits, then the one
  // open comment.
  ASSERT_EQ(results.size(), 5u);
  const SearchResult& first = results[0];
  EXPECT_EQ(first.type, SearchResultType::Script);
  EXPECT_EQ(first.scriptId, "script-1");
  EXPECT_EQ(first.scriptTitle, "Pilot");
  EXPECT_EQ(first.projectId, "project-a");
  EXPECT_EQ(first.projectName, "Alpha");
  EXPECT_EQ(first.matchedText, "kettle");
  EXPECT_EQ(results[1].matchedText, "Kettle");
  const SearchResult& note = results[4];
  EXPECT_EQ(note.type, SearchResultType::Note);
  EXPECT_EQ(note.inlineMarkId, "mark-note-1");
  EXPECT_EQ(note.scriptTitle, "Pilot");
  EXPECT_EQ(note.excerpt, "Make the kettle louder");
  // "Make the " is nine characters, so the word starts at 9 of the excerpt.
  EXPECT_EQ(note.highlightStart, 9u);
  EXPECT_EQ(note.highlightLength, 6u);
}

TEST_F(SearchTable, AnotherUsersSearchSeesOnlyTheirProjects) {
  EXPECT_EQ(summary(search("kettle", {}, "user-2")), std::vector<std::string>{"script-script-6-0 0 "});
  // A user without projects gets an empty result and no error.
  EXPECT_TRUE(search("kettle", {}, "nobody").empty());
}

// The index keeps a script's prepared text between searches; a change of the record drops it.
TEST(SearchIndexing, AChangedScriptIsReadAgain) {
  SearchWorld world;
  world.project("project-a", "Alpha", "user-1");
  world.script("script-1", "project-a", "S", document({"a:old words"}));
  // Declared after the world whose database it is built on, so it is destroyed first.
  SearchIndex index(*world.db);
  auto found = [&](const std::string& query) { return searchScripts(*world.db, &index, query, "user-1").size(); };
  EXPECT_EQ(found("old"), 1u);
  EXPECT_EQ(index.size(), 1u);
  world.script("script-1", "project-a", "S", document({"a:new words"}));
  // Checked before the next search: saving must drop the entry by itself, not leave it to a later
  // lookup to notice that it is stale.
  EXPECT_EQ(index.size(), 0u);
  EXPECT_EQ(found("old"), 0u);
  EXPECT_EQ(found("new"), 1u);
}

TEST(SearchIndexing, ScriptsPreparedTogetherAreSearchedInOrderAndAFullPageReadsNoFurther) {
  SearchWorld world;
  world.project("project-a", "Alpha", "user-1");
  for (int i = 1; i <= 20; ++i) {
    // The padding to two digits makes the ids sort the same way as text and as numbers, so
    // "script-02" comes before "script-10".
    const std::string n = (i < 10 ? "0" : "") + std::to_string(i);
    world.script("script-" + n, "project-a", "S" + n, document({"a:a lamp here", "a:lamp " + n}));
  }
  SearchIndex index(*world.db);
  SearchOptions page;
  page.limit = 3;
  auto firstPage = searchScripts(*world.db, &index, "lamp", "user-1", page);
  ASSERT_EQ(summary(firstPage), (std::vector<std::string>{"script-script-01-2 0 ", "script-script-01-12 1 ",
                                                          "script-script-02-2 0 "}));
  // Two scripts are enough for the three hits, but scripts are prepared sixteen at a time: the
  // first batch is in the index and the last four scripts have not been read.
  EXPECT_EQ(index.size(), 16u) << "a page filled by the first scripts read past their batch";

  SearchOptions all;
  all.limit = 50;
  std::vector<std::string> order;
  // Only the second paragraph of scripts 10 to 19 contains "lamp 1"; "lamp 01" and "lamp 20" do
  // not match. Ten hits do not fill a page of 50, so the scan goes on through the second batch and
  // the index ends with all twenty.
  for (const auto& r : searchScripts(*world.db, &index, "lamp 1", "user-1", all)) order.push_back(r.scriptId);
  EXPECT_EQ(order, (std::vector<std::string>{"script-10", "script-11", "script-12", "script-13", "script-14",
                                             "script-15", "script-16", "script-17", "script-18", "script-19"}));
  EXPECT_EQ(index.size(), 20u);
}

TEST(SearchIndexing, TheLeastRecentlyUsedEntriesGoPastTheBound) {
  SearchWorld world;
  // The bound is in bytes, not entries. The three texts of 10 put in first take 60 of the 100.
  SearchIndex index(*world.db, 100);
  auto text = [](std::size_t size) {  // takes 2 * size bytes: the text and its folded copy
    auto t = std::make_shared<SearchScriptText>();
    t->joined.assign(size, 'x');
    t->folded = t->joined;
    return t;
  };
  index.put("a", text(10));
  index.put("b", text(10));
  index.put("c", text(10));
  // A get counts as a use and not just as a check. Without this line "a" would be the oldest entry
  // and would go instead of "b".
  ASSERT_TRUE(index.get("a"));  // "b" is now the least recently used
  index.put("d", text(25));     // 110 bytes: one entry must go
  EXPECT_FALSE(index.get("b"));
  EXPECT_TRUE(index.get("a") && index.get("c") && index.get("d"));
  // 110 bytes less the 20 of "b": "a" and "c" take 20 each and "d" takes 50.
  EXPECT_EQ(index.bytes(), 90u);
  index.put("e", text(60));  // larger than the bound: not kept, nothing evicted for it
  EXPECT_FALSE(index.get("e"));
  EXPECT_EQ(index.size(), 3u);
}

TEST(SearchLimits, ThirtyScriptHitsLeaveNoRoomForComments) {
  SearchWorld world;
  world.project("project-a", "Alpha", "user-1");
  for (int i = 0; i < 6; ++i) {
    const std::string id = "script-" + std::to_string(i);
    // The word occurs seven times in each script, but at most five hits per script are returned,
    // so six scripts give exactly 30.
    world.script(id, "project-a", "S", document({repeated("a:word ", 1), "a:word word word word word word"}));
    world.note("note-" + std::to_string(i), id, "word");
  }
  SearchOptions options;
  options.limit = 30;
  auto results = world.search("word", options);
  ASSERT_EQ(results.size(), 30u);
  for (const auto& r : results) EXPECT_EQ(r.type, SearchResultType::Script) << r.id;
  // One place more than the script hits can fill: it goes to the first of the six matching
  // comments.
  options.limit = 31;
  results = world.search("word", options);
  ASSERT_EQ(results.size(), 31u);
  EXPECT_EQ(results.back().id, "note-note-0");
}

TEST(SearchExcerpts, FiftyCharactersEachSideWithClippedSidesMarked) {
  SearchWorld world;
  world.project("project-a", "Alpha", "user-1");
  const std::string before60 = repeated("b", 60);
  const std::string after60 = repeated("c", 60);
  world.script("script-1", "project-a", "S",
               document({"a:0123456789needle and the rest", "a:" + before60 + "target" + after60}));
  auto results = world.search("needle");
  ASSERT_EQ(results.size(), 1u);
  // The 50 characters after the match run on into the next paragraph: 13 to the end of this one, 1
  // for the line break and 36 of the b's. On the left there are only 10 characters, so nothing is
  // clipped and no dots are added.
  EXPECT_EQ(results[0].excerpt, "0123456789needle and the rest\n" + repeated("b", 36) + "...");
  EXPECT_EQ(results[0].highlightStart, 10u);
  results = world.search("target");
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].excerpt, "..." + repeated("b", 50) + "target" + repeated("c", 50) + "...");
  // The three dots count towards the highlight's position: 3 + 50 = 53.
  EXPECT_EQ(results[0].highlightStart, 53u);
}

TEST(SearchText, OffsetsAndCaseFollowTheInterfacesStrings) {
  SearchWorld world;
  world.project("project-a", "Alpha", "user-1");
  // "😀" takes two UTF-16 units, "Ж" one (two UTF-8 bytes).
  world.script("script-1", "project-a", "S", document({"a:😀 ЖУК Ж жук"}));
  auto results = world.search("жук");
  ASSERT_EQ(results.size(), 2u);
  // The emoji's two units and the space come to 3. Counting UTF-8 bytes would give 5, and code
  // points 2.
  EXPECT_EQ(results[0].id, "script-script-1-3");
  EXPECT_EQ(results[0].matchedText, "ЖУК");
  EXPECT_EQ(results[1].id, "script-script-1-9");
  // The view highlights the first occurrence in the excerpt, whatever its case.
  EXPECT_EQ(results[1].highlightStart, 3u);
}

TEST(SearchParagraphs, NumbersParagraphsDepthFirstAndSkipsOtherNodes) {
  const std::string nested =
      R"({"root":{"type":"root","children":[)"
      R"({"type":"script-paragraph","scriptType":"heading","children":[{"type":"text","text":"INT. A"}]},)"
      R"({"type":"page-break"},)"
      R"({"type":"paragraph","children":[{"type":"text","text":"x"},{"type":"tab","text":"\t"},)"
      R"({"type":"inline-comment","text":"y"},{"type":"paragraph","children":[{"type":"text","text":"z"}]}]}]}})";
  // The outer paragraph gets its number before the one nested in it. The nested text "z" appears
  // twice, at the end of the outer text and as a paragraph of its own, while the page break takes
  // no number.
  auto paragraphs = numberSearchParagraphs(nested);
  ASSERT_EQ(paragraphs.size(), 3u);
  EXPECT_EQ(paragraphs[0].text, "INT. A");
  EXPECT_TRUE(paragraphs[0].isHeading);
  EXPECT_EQ(paragraphs[1].text, "x\tyz");
  EXPECT_FALSE(paragraphs[1].isHeading);
  EXPECT_EQ(paragraphs[2].text, "z");
  // Content that cannot be parsed gives an empty list, not an exception, and so does empty
  // content.
  EXPECT_TRUE(numberSearchParagraphs("{broken").empty());
  EXPECT_TRUE(numberSearchParagraphs("").empty());
}

}  // namespace
}  // namespace penlore::store
