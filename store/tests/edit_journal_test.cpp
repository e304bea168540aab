/*
 * Tests the journal that brings back typing which no save had stored yet. An editor passes each
 * change to the journal; a second journal on the same folder then plays the restarted program and
 * rebuilds the document from the stored content and the entries on disk. Syncing comes before any
 * look at the files, because recovery sees only what has been written. Saves take two steps, a
 * mark when the save starts and a commit afterwards, and the tests stop between and after them.
 */
#include "store/edit_journal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/log.h"
#include "common/scheduler.h"
#include "editor/editor.h"
#include "editor/nodes.h"
#include "editor/stored_form.h"
#include "editor/transaction.h"
#include "store/edit_journal_format.h"
#include "store/tests/store_helpers.h"

namespace penlore::store {
namespace {

namespace fs = std::filesystem;
using editor::ElementType;

// Builds the text through the editor's own writer, so that it can be compared directly with what
// recovery returns.
std::string documentWith(const std::vector<std::pair<ElementType, std::string>>& blocks) {
  editor::Document doc;
  for (const auto& [type, text] : blocks) doc.appendBlock(editor::makeScriptParagraph(type, text));
  return editor::writeStoredDocument(doc);
}

// An editor whose every change is journaled, as the autosave does it; `kill()` drops the
// journal the way a killed process leaves it (only what reached the disk stays).
struct JournaledEditor {
  // The order matters: the content is loaded first, the journal is opened on that same content,
  // and the listener comes last, so that loading is not recorded as an edit.
  JournaledEditor(const fs::path& dir, const std::string& stored) : editor(clock), journal(std::make_unique<EditJournal>(dir)) {
    editor.loadContent(stored);
    journal->open("script-1", stored, editor.document());
    // The listener captures this, so the object must stay at the address where it was built.
    editor.addChangeListener([this](const editor::Document& doc, const std::set<std::string>&) {
      journal->record("script-1", doc);
    });
  }
  void type(std::size_t block, const std::string& text) {
    editor.update([&](editor::Transaction& tx) {
      // Replaces the block's runs with a single one holding the old text plus the new, so one call
      // is one change to one block.
      editor::Block& b = tx.edit(block);
      b.children = {editor::makeTextRun(b.text() + text)};
    });
  }
  void insert(std::size_t at, ElementType type, const std::string& text) {
    editor.update([&](editor::Transaction& tx) { tx.insert(at, editor::makeScriptParagraph(type, text)); });
  }
  void erase(std::size_t at) {
    editor.update([&](editor::Transaction& tx) { tx.erase(at); });
  }
  std::string content() const { return editor::writeStoredDocument(editor.document()); }

  // Members are built in this order: the editor needs the clock, so the clock must stay first.
  common::ManualScheduler clock;
  editor::Editor editor;
  std::unique_ptr<EditJournal> journal;
};

// Uses a new journal object, which knows nothing but the files and the given content. The sync
// before returning lets any file work that recovery started finish, so callers can check the
// folder at once.
std::optional<std::string> recoverAfterRestart(const fs::path& dir, const std::string& stored) {
  EditJournal fresh(dir);
  auto recovered = fresh.recover("script-1", stored);
  fresh.sync();
  return recovered;
}

TEST(EditJournal, EveryKindOfChangeComesBackOverTheStoredContent) {
  testing::TempDir dir;
  const std::string stored = documentWith({{ElementType::Heading, "INT. ROOM - DAY"},
                                           {ElementType::Action, "Rain."},
                                           {ElementType::Character, "NORA"}});
  std::string typed;
  {
    JournaledEditor e(dir.path(), stored);
    // The indexes refer to the document as each step leaves it. After the insert at 3 there are
    // four blocks; erasing and inserting at 0 puts a new heading first, so the last call adds "
    // Now." to the dialogue.
    e.type(1, " It pours.");
    e.insert(3, ElementType::Dialogue, "Close the window.");
    e.erase(0);
    e.insert(0, ElementType::Heading, "EXT. ROOF - NIGHT");
    e.type(3, " Now.");
    typed = e.content();
    e.journal->sync();
  }
  auto recovered = recoverAfterRestart(dir.path(), stored);
  ASSERT_TRUE(recovered.has_value());
  EXPECT_EQ(*recovered, typed);
}

TEST(EditJournal, ACommittedSaveKeepsOnlyWhatCameAfterItAndAKillBetweenCommitAndRewriteLosesNothing) {
  testing::TempDir dir;
  const std::string stored = documentWith({{ElementType::Action, "One."}});
  JournaledEditor e(dir.path(), stored);
  e.type(0, " Two.");
  const std::string saved = e.content();
  // The mark separates what this save covers, the text up to "Two.", from what is typed while the
  // save is still running.
  std::uint64_t mark = e.journal->saving("script-1", saved);
  e.type(0, " Three.");
  e.journal->sync();
  // Killed after the save committed but before the journal heard of it: the stored content is
  // the saved one, and the typing after it still comes back.
  EXPECT_EQ(recoverAfterRestart(dir.path(), saved), e.content());

  // With the commit known, entries up to the mark can go; "Three." came later and must still be
  // recovered over the saved content.
  e.journal->committed("script-1", mark);
  e.journal->sync();
  EXPECT_EQ(recoverAfterRestart(dir.path(), saved), e.content());
  // A journal of other content (the script was replaced elsewhere) is set aside, not applied.
  common::LogCapture logs;
  EXPECT_EQ(recoverAfterRestart(dir.path(), documentWith({{ElementType::Action, "Elsewhere."}})), std::nullopt);
  // Recovery moves the file aside under a new name, so typing that does not fit this content is
  // kept but not applied.
  EXPECT_FALSE(fs::exists(e.journal->fileOf("script-1")));
  EXPECT_TRUE(fs::exists(fs::path(e.journal->fileOf("script-1")).concat(".stale")));
  EXPECT_TRUE(logs.contains("applies to other content"));
}

TEST(EditJournal, ASaveThatCoversEverythingRemovesTheFile) {
  testing::TempDir dir;
  const std::string stored = documentWith({{ElementType::Action, "One."}});
  JournaledEditor e(dir.path(), stored);
  e.type(0, " Two.");
  e.journal->sync();
  ASSERT_TRUE(fs::exists(e.journal->fileOf("script-1")));
  // The inner call runs first and gives the mark. Nothing is typed in between, so the commit
  // covers every entry and no file is needed.
  e.journal->committed("script-1", e.journal->saving("script-1", e.content()));
  e.journal->sync();
  EXPECT_FALSE(fs::exists(e.journal->fileOf("script-1")));
  EXPECT_EQ(recoverAfterRestart(dir.path(), e.content()), std::nullopt);
}

TEST(EditJournal, ATornLastEntryIsDroppedAndWhatCameBeforeItIsKept) {
  testing::TempDir dir;
  const std::string stored = documentWith({{ElementType::Action, "One."}});
  JournaledEditor e(dir.path(), stored);
  e.type(0, " Two.");
  // The expected result is the state after the first edit, since each edit is an entry of its own.
  const std::string beforeLast = e.content();
  e.type(0, " Three.");
  e.journal->sync();
  const fs::path file = e.journal->fileOf("script-1");
  // Cutting five bytes leaves the second entry incomplete while the first stays whole.
  fs::resize_file(file, fs::file_size(file) - 5);  // the power went while the last entry was written
  EXPECT_EQ(recoverAfterRestart(dir.path(), stored), beforeLast);
}

TEST(EditJournal, ADamagedByteInTheLastEntryDropsThatEntryOnly) {
  testing::TempDir dir;
  const std::string stored = documentWith({{ElementType::Action, "One."}});
  JournaledEditor e(dir.path(), stored);
  e.type(0, " Two.");
  e.type(0, " Three.");
  e.journal->sync();
  const fs::path file = e.journal->fileOf("script-1");
  std::string bytes;
  {
    std::ifstream in(file, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  // Flips one bit near the end and keeps the file's length, so the entry looks complete and only a
  // check of its contents can reject it.
  bytes[bytes.size() - 10] ^= 0x20;
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
  auto recovered = recoverAfterRestart(dir.path(), stored);
  ASSERT_TRUE(recovered.has_value());
  // The first edit must survive and the second must be gone completely, not come back with a wrong
  // letter.
  EXPECT_NE(recovered->find("One. Two."), std::string::npos);
  EXPECT_EQ(recovered->find("Three."), std::string::npos);
}

TEST(EditJournal, AnEditOfOneBlockOfALongScriptAppendsOneSmallEntry) {
  testing::TempDir dir;
  std::vector<std::pair<ElementType, std::string>> blocks;
  for (int i = 0; i < 3000; ++i) blocks.emplace_back(ElementType::Action, "Line " + std::to_string(i) + " of a long script.");
  const std::string stored = documentWith(blocks);
  JournaledEditor e(dir.path(), stored);
  e.type(1500, "x");
  e.journal->sync();
  // The size is taken after a first edit, so whatever is written once when the file is created
  // does not count against the next entry.
  const auto first = fs::file_size(e.journal->fileOf("script-1"));
  e.type(1500, "y");
  e.journal->sync();
  // The script is over 70000 bytes long, so staying below 400 shows that an entry does not carry
  // the whole document.
  EXPECT_LT(fs::file_size(e.journal->fileOf("script-1")) - first, 400u);
  EXPECT_EQ(recoverAfterRestart(dir.path(), stored), e.content());
}

TEST(EditJournal, OneProcessAtATimeOwnsTheJournalsOfADataFolder) {
  testing::TempDir dir;
  auto first = std::make_unique<EditJournal>(dir.path());
  EXPECT_TRUE(first->ownsDirectory());
  // flock is held per open file description, so a second one in this process stands for a
  // second process.
  EditJournal second(dir.path());
  // The second journal can still be constructed; it only reports that it does not own the folder.
  EXPECT_FALSE(second.ownsDirectory());
  // Destroying the first journal releases the lock, so the next one can take it.
  first.reset();
  EXPECT_TRUE(EditJournal(dir.path()).ownsDirectory());
}

TEST(EditJournal, AJournalThatOutgrowsItsLimitWithoutASaveIsRewrittenAsOneDocument) {
  testing::TempDir dir;
  const std::string stored = documentWith({{ElementType::Heading, "INT. ROOM - DAY"}, {ElementType::Action, ""}});
  JournaledEditor e(dir.path(), stored);
  std::uintmax_t largest = 0;
  // Adds 45 characters each time, up to a paragraph of 180000, with no save that could shorten the
  // journal.
  for (int i = 0; i < 4000; ++i) {
    e.type(1, "All work and no play makes a long paragraph. ");
    // Syncs and measures at eight points along the way, because the final size alone would not
    // show that the file had grown too large in between.
    if (i % 500 == 0) {
      e.journal->sync();
      largest = std::max(largest, fs::file_size(e.journal->fileOf("script-1")));
    }
  }
  e.journal->sync();
  // The file may pass the limit slightly before it is rewritten, hence the 4096 bytes of slack.
  EXPECT_LE(largest, kJournalCompactionBytes + 4096);
  EXPECT_LT(fs::file_size(e.journal->fileOf("script-1")), kJournalCompactionBytes);
  // No save took place, so the rewritten journal must still apply to the content it was opened
  // with.
  EXPECT_EQ(recoverAfterRestart(dir.path(), stored), e.content());
}

}  // namespace
}  // namespace penlore::store
