// Import and export through the bridge, on the real program with the sample script open: the
// file-type check by name, files that are not UTF-8 text or too large refused with their reason,
// the imported document replacing the editor's (saved and undoable), failures leaving the script
// as it was; the exports from the document as the editor holds it, written into the download
// folder under names that replace no file, the desktop's PDF where its save dialog says, and in
// web mode offered once for the browser's download with nothing written on the server.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "common/key_value_store.h"
#include "common/log.h"
#include "editor/document.h"
#include "editor/editor.h"
#include "editor/nodes.h"
#include "editor/stored_form.h"
#include "store/database.h"
#include "store/database_provider.h"
#include "interchange/download_offers.h"
#include "interchange/import_check.h"
#include "store/script_store.h"
#include "workspace/export_targets.h"
#include "workspace/script_session.h"
#include "workspace/tests/program_run.h"

namespace penlore::workspace {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// One scene heading and one action: the tests look for these two texts in the editor, the database
// and the exported files.
constexpr const char* kFdx = R"(<?xml version="1.0" encoding="UTF-8"?>
<FinalDraft DocumentType="Script" Template="Normal" Version="1">
  <Content>
    <Paragraph Type="Scene Heading"><Text>INT. LIGHTHOUSE - NIGHT</Text></Paragraph>
    <Paragraph Type="Action"><Text>The lamp turns.</Text></Paragraph>
  </Content>
</FinalDraft>)";

// Encodes file bytes the way the import expects them. Three bytes make 24 bits, read as four
// groups of six: "Man" is 0x4D616E, which gives 19, 22, 5 and 46, so "TWFu". The casts to unsigned
// char keep bytes above 0x7F, such as the 0xC9 used below, from being sign-extended into the other
// groups.
std::string base64(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  // Written as i + 2 < size because size - 2 would wrap around for inputs shorter than two bytes.
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    for (int shift : {18, 12, 6, 0}) out += kAlphabet[(v >> shift) & 63];
  }
  // One byte left over: its 8 bits fill two digits, with zeros behind them. "a" is 0x61, giving 24
  // and 16, so "YQ==".
  if (i + 1 == bytes.size()) {
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += "==";
  } else if (i + 2 == bytes.size()) {
    // Two bytes left over: 16 bits fill three digits, the last one with two zero bits, and one '='
    // completes the group of four.
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
    for (int shift : {18, 12, 6}) out += kAlphabet[(v >> shift) & 63];
    out += '=';
  }
  return out;
}

// The import's params for a file of that name and bytes.
json importParams(const char* mode, const std::string& fileName, std::string_view bytes) {
  return {{"mode", mode}, {"fileName", fileName}, {"bytes", base64(bytes)}};
}

// A running program that also keeps its toasts and export progress, and whose run waits for
// answers that come from a worker thread.
struct Program : testing::ProgramRun {
  // With targets given, the interchange commands are registered again with them. This and the
  // subscription happen before start, so no event from the start is missed.
  explicit Program(const fs::path& root, bool desktopMode = true, std::optional<ExportTargets> targets = std::nullopt)
      : ProgramRun(root, desktopMode) {
    if (targets) registerInterchangeCommands(app, *initializer, std::move(*targets));
    app.subscribe([this](const std::string& event, const json& data) {
      if (event == "toast") toasts.push_back(data);
      if (event == "export.progress") progress.push_back(data);
    });
    start();
  }
  // Closed here and not left to the base class: by the time the base destructor runs, the toasts
  // and progress the subscription writes to have been destroyed.
  ~Program() { close(); }
  // Runs a request to its answer, also one that a worker thread finishes.
  common::Result<json> run(const std::string& method, const json& params) {
    std::optional<common::Result<json>> out;
    app.invoke(method, params, [&](common::Result<json> r) { out = std::move(r); });
    // Real time, because a worker thread does not follow the program's manual clock. The clock
    // itself is not advanced here, so timed work such as saving stays put until a test advances
    // it.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!out && std::chrono::steady_clock::now() < giveUp) {
      // A worker's result arrives as posted work, so it has to be run here, on the test's thread,
      // before the callback can fill in the answer.
      clock().runPending();
      if (!out) std::this_thread::yield();
    }
    EXPECT_TRUE(out.has_value()) << method << " did not answer";
    // After 60 seconds without an answer the caller gets an ordinary failure, so its checks on the
    // result still work.
    return out.value_or(common::Result<json>::failure("no answer"));
  }
  ScriptSession& session() { return *initializer->session(); }
  // The whole document in its stored form, so comparing two of these strings shows any difference
  // that would be saved.
  std::string document() { return editor::writeStoredDocument(session().editor()->document()); }
  // The last toast's title: its catalogue key, or its literal text.
  std::string lastToast() const {
    // An empty string means no toast at all, which lets the tests compare against "" for the
    // silent case. Of the title's segments the first is read.
    if (toasts.empty()) return "";
    const json& segment = toasts.back()["title"][0];
    return segment.contains("key") ? segment["key"].get<std::string>() : segment["text"].get<std::string>();
  }
  std::string lastToastType() const { return toasts.empty() ? "" : toasts.back()["type"].get<std::string>(); }
  std::vector<json> toasts;
  std::vector<json> progress;
};

class InterchangeCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep tests running in parallel out of each other's folders.
    root = fs::temp_directory_path() / ("penlore-interchange-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an interrupted run with the same process id may have left.
    fs::remove_all(root);
    // The path is set but the folder is not created, so its absence after a test shows that no
    // export wrote there.
    downloads = root / "downloads";
    ::setenv("XDG_DOWNLOAD_DIR", downloads.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("XDG_DOWNLOAD_DIR");
    fs::remove_all(root);
  }
  common::LogCapture logs;
  fs::path root;
  fs::path downloads;
};

TEST_F(InterchangeCommandsTest, AFileNotEndingInTheModesExtensionIsRefusedByNameInAnyCase) {
  Program program(root);
  ASSERT_NE(program.session().editor(), nullptr);
  const std::string before = program.document();
  struct Case {
    const char* mode;
    const char* fileName;
    const char* refusal;  // the toast's key, or nothing when accepted
  };
  // Letter case does not matter in either direction. The last case has the extension's word as its
  // whole name, without a dot, and is refused.
  const Case cases[] = {
      {"fdx", "draft.FOUNTAIN", "scriptToolbar.import.invalidFileTypeFDX"},
      {"fdx", "DRAFT.FDX", nullptr},
      {"fountain", "draft.fdx", "scriptToolbar.import.invalidFileType"},
      {"fountain", "Pilot.Fountain", nullptr},
      {"fountain", "fountain", "scriptToolbar.import.invalidFileType"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fileName);
    // Without this an accepted file would show the refusal of the case before it.
    program.toasts.clear();
    auto checked = program.run("script.checkImportFile", {{"mode", c.mode}, {"fileName", c.fileName}});
    ASSERT_TRUE(checked.ok()) << checked.errorMessage();
    // A refused file is still a successful answer to this method: the verdict is in "accepted" and
    // the reason in the toast.
    EXPECT_EQ(checked.value()["accepted"], c.refusal == nullptr);
    EXPECT_EQ(program.lastToast(), c.refusal ? c.refusal : "");
    if (!c.refusal) continue;
    // The import itself refuses it too, before reading the text.
    auto imported = program.run("script.importFile", importParams(c.mode, c.fileName, kFdx));
    // The bytes are a valid FDX document in each case, so for the FDX mode nothing but the name
    // can be the reason for refusing.
    EXPECT_FALSE(imported.ok());
    EXPECT_EQ(program.lastToast(), c.refusal);
    // A refusal must not touch the open script.
    EXPECT_EQ(program.document(), before);
  }
  // An unknown mode is a fault of the request and not of the file, so it fails with a code instead
  // of answering "accepted": false.
  EXPECT_EQ(program.run("script.checkImportFile", {{"mode", "pdf"}, {"fileName", "a.pdf"}}).error().code, "bad_params");
}

TEST_F(InterchangeCommandsTest, AnImportReplacesTheDocumentIsSavedLikeAnEditAndCanBeUndone) {
  Program program(root);
  const std::string before = program.document();
  const std::string scriptId = program.session().activeScriptId();

  auto imported = program.run("script.importFile", importParams("fdx", "DRAFT.FDX", kFdx));
  ASSERT_TRUE(imported.ok()) << imported.errorMessage();
  EXPECT_EQ(program.lastToast(), "scriptToolbar.import.success");
  EXPECT_EQ(program.lastToastType(), "success");
  const std::string after = program.document();
  // The new text is there and the old document is not contained in it: the import replaces and
  // does not append.
  EXPECT_NE(after.find("INT. LIGHTHOUSE - NIGHT"), std::string::npos);
  EXPECT_EQ(after.find(before), std::string::npos);
  EXPECT_FALSE(program.session().scripts().importContent().has_value());  // taken by the editor

  // Saving waits on the program's clock, so without this step the database would not yet hold the
  // import. The record is then read from the database itself and not from the session.
  program.clock().advance(2000);
  auto record = program.initializer->database().get().value()->findById("scripts", scriptId);
  ASSERT_TRUE(record.ok() && *record);
  EXPECT_NE((**record)["content"].get<std::string>().find("The lamp turns."), std::string::npos);

  // A single undo brings back the whole previous document, so the import counts as one step.
  ASSERT_TRUE(program.session().editor()->undo());
  EXPECT_EQ(program.document(), before);

  // Fountain text takes the same road.
  auto fountain = program.run("script.importFile",
                              importParams("fountain", "pilot.FOUNTAIN", "EXT. DOCK - DAY\n\nGulls.\n"));
  ASSERT_TRUE(fountain.ok()) << fountain.errorMessage();
  EXPECT_NE(program.document().find("Gulls."), std::string::npos);
}

TEST_F(InterchangeCommandsTest, AFailedImportShowsTheReadersMessageAndLeavesTheScriptAsItWas) {
  Program program(root);
  const std::string before = program.document();
  // Well-formed XML under a matching name gets past the checks on the file and fails in the
  // reader, which finds no paragraph.
  const std::string noParagraphs = R"(<FinalDraft><Content></Content></FinalDraft>)";
  auto failed = program.run("script.importFile", importParams("fdx", "a.fdx", noParagraphs));
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(program.lastToast(), "scriptToolbar.importErrors.noParagraphs");
  EXPECT_EQ(program.lastToastType(), "error");
  EXPECT_EQ(program.document(), before);
  // Nothing may stay behind in the script store, where the editor would otherwise find content
  // waiting to be taken.
  EXPECT_FALSE(program.session().scripts().importContent().has_value());

  // The request has no bytes at all, which is a bad request and not a failed reading.
  EXPECT_EQ(program.run("script.importFile", {{"mode", "fdx"}, {"fileName", "a.fdx"}}).error().code, "bad_params");
}

// A file that cannot be read gives an empty string, so a missing export shows up as a failed
// comparison of its text.
std::string readText(const fs::path& path) {
  auto text = common::readFile(path);
  return text ? *text : std::string();
}

TEST_F(InterchangeCommandsTest, ExportsWriteTheEditorsDocumentNamedAfterTheTitleIntoTheDownloads) {
  Program program(root);
  // Imported just now: the store's copy is not yet written, the export still sees it.
  ASSERT_TRUE(program.run("script.importFile", importParams("fdx", "d.fdx", kFdx)).ok());
  // The title is the stem of the expected file names and also appears in the exported title page.
  const std::string title = program.session().activeScriptJson()["title"];

  program.toasts.clear();
  auto fountain = program.run("script.export", {{"kind", "fountain"}});
  ASSERT_TRUE(fountain.ok()) << fountain.errorMessage();
  EXPECT_EQ(fountain.value()["fileName"], title + ".fountain");
  // With the script's title page first.
  EXPECT_EQ(readText(downloads / (title + ".fountain")), "Title: " + title + "\n\n.INT. LIGHTHOUSE - NIGHT\nThe lamp turns.");
  // A Fountain export finishes silently, while the FDX export below announces its success.
  EXPECT_TRUE(program.toasts.empty());

  auto fdx = program.run("script.export", {{"kind", "fdx"}});
  ASSERT_TRUE(fdx.ok()) << fdx.errorMessage();
  EXPECT_NE(readText(downloads / (title + ".fdx")).find("<Text>The lamp turns.</Text>"), std::string::npos);
  EXPECT_EQ(program.lastToast(), "scriptToolbar.export.success");

  // The PDF is drawn on a worker; a second one does not overwrite the first.
  for (const char* name : {".pdf", " (1).pdf"}) {
    auto pdf = program.run("script.export", {{"kind", "pdf"}});
    ASSERT_TRUE(pdf.ok()) << pdf.errorMessage();
    EXPECT_EQ(pdf.value()["fileName"], title + name);
    // A PDF file starts with these five characters; what is drawn on the pages is not compared.
    EXPECT_EQ(readText(downloads / (title + name)).substr(0, 5), "%PDF-");
  }
  EXPECT_EQ(program.run("script.export", {{"kind", "txt"}}).error().code, "bad_params");
}

TEST_F(InterchangeCommandsTest, ExportFailuresShowTheirToasts) {
  Program program(root);
  // A document with no screenplay element has nothing to print.
  editor::Document outlineOnly;
  // The document's one block is an outline heading: the script is open and not empty, yet has
  // nothing that belongs on a screenplay page.
  editor::Block act = editor::makeOutline(1);
  act.children.push_back(editor::makeTextRun("# Act One", 0));
  outlineOnly.appendBlock(act);
  ASSERT_TRUE(program.session().editor()->replaceContent(editor::writeStoredDocument(outlineOnly)).ok());
  auto pdf = program.run("script.export", {{"kind", "pdf"}});
  EXPECT_FALSE(pdf.ok());
  // This key comes from drawing a document without printable content. With no script open, as
  // below, the key is a different one, under "export" instead of "exportErrors".
  EXPECT_EQ(program.lastToast(), "scriptToolbar.exportErrors.noContent");

  // From here on there is no editor, so neither an export has a document to read nor an import one
  // to replace.
  program.session().closeActiveScript();
  for (const char* kind : {"pdf", "fountain", "fdx"}) {
    // Cleared for each kind, so every export has to show its own toast and cannot pass on the one
    // before.
    program.toasts.clear();
    EXPECT_FALSE(program.run("script.export", {{"kind", kind}}).ok());
    EXPECT_EQ(program.lastToast(), "scriptToolbar.export.noContent") << kind;
  }
  EXPECT_FALSE(program.run("script.importFile", importParams("fdx", "d.fdx", kFdx)).ok());
  EXPECT_EQ(program.lastToast(), "scriptToolbar.import.error");
  // The failed exports did not even create the folder.
  EXPECT_FALSE(fs::exists(downloads));
}

TEST_F(InterchangeCommandsTest, FilesThatAreNotUtf8TextOrTooLargeAreRefusedWithTheirReasonAndTheScriptKept) {
  Program program(root);
  const std::string before = program.document();
  const std::string scriptId = program.session().activeScriptId();
  // Lets a save still waiting from the start run first, so the stored content read next is a
  // steady baseline.
  program.clock().advance(2000);
  // Reads the record anew at each call. A failed lookup gives an empty string.
  auto storedContent = [&] {
    auto record = program.initializer->database().get().value()->findById("scripts", scriptId);
    return record.ok() && *record ? (**record)["content"].get<std::string>() : std::string();
  };
  const std::string stored = storedContent();
  using namespace std::string_literals;
  // The bytes are a std::string because some hold NUL, where a C string would end; those NULs are
  // added as single characters. "\x7F" stands apart from "ELF" since E is a hex digit and would be
  // read as part of the escape. The last case is one byte over the limit.
  struct Case {
    const char* name;
    const char* mode;
    std::string bytes;
    const char* refusal;
  } cases[] = {
      {"NUL bytes", "fountain", "EXT. DOCK - DAY\n"s + '\0' + '\0' + "Gulls.\n", "notText"},
      {"a binary renamed", "fdx", "\x7F" "ELF\x02\x01\x01"s + '\0' + "\x03\x00>\x00", "notText"},
      {"control characters", "fountain", "EXT. DOCK\x01\x02\x1B - DAY\n", "notText"},
      {"invalid UTF-8", "fountain", "EXT. CAF\xC9 - DAY\n\nGulls.\n", "notUtf8"},
      {"invalid UTF-8 in XML", "fdx", "<FinalDraft><Content><Paragraph Type=\"Action\"><Text>Caf\xE9</Text></Paragraph></Content></FinalDraft>", "notUtf8"},
      {"empty", "fountain", "", "empty"},
      {"white space only", "fdx", "\n  \n", "empty"},
      {"over the limit", "fountain", std::string(interchange::kMaxImportBytes + 1, 'a'), "tooLarge"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    program.toasts.clear();
    // The name always fits the mode, so the refusal has to come from the bytes.
    const std::string fileName = std::string("draft.") + c.mode;
    auto imported = program.run("script.importFile", importParams(c.mode, fileName, c.bytes));
    ASSERT_FALSE(imported.ok());
    EXPECT_EQ(imported.error().code, "import_refused");
    // The error carries the same catalogue key as the toast, so a caller can tell the reasons
    // apart without the toast.
    EXPECT_EQ(imported.error().key, std::string("scriptToolbar.importRefusal.") + c.refusal);
    // Exactly one: the reason must not be followed by a general import error.
    ASSERT_EQ(program.toasts.size(), 1u);
    EXPECT_EQ(program.lastToast(), std::string("scriptToolbar.importRefusal.") + c.refusal);
    EXPECT_EQ(program.lastToastType(), "error");
    EXPECT_EQ(program.document(), before);
    EXPECT_FALSE(program.session().scripts().importContent().has_value());
  }
  // Gives a save the time it would need if a refused import had caused one; the database must
  // still hold the baseline.
  program.clock().advance(2000);
  EXPECT_EQ(storedContent(), stored);
  // Undo may find nothing to do, or a step that leaves the document the same. What must not exist
  // is a step left by a refused import that changes it.
  EXPECT_FALSE(program.session().editor()->undo() && program.document() != before);

  // The size is known when the file is picked: one over the limit is refused then, naming both.
  program.toasts.clear();
  auto checked = program.run("script.checkImportFile", {{"mode", "fountain"}, {"fileName", "big.fountain"}, {"size", 40960000}});
  ASSERT_TRUE(checked.ok());
  EXPECT_FALSE(checked.value()["accepted"]);
  ASSERT_EQ(program.toasts.size(), 1u);
  const json& segment = program.toasts.back()["title"][0];
  EXPECT_EQ(segment["key"], "scriptToolbar.importRefusal.tooLarge");
  // The values are in millions of bytes with one decimal, cut and not rounded: 40960000 is 40.96
  // and shows as 40.9, where rounding would give 41.0.
  EXPECT_EQ(segment["values"], json({{"size", 40.9}, {"limit", 12.0}}));
  // The limit itself is still allowed; the first size refused is one byte more.
  auto atLimit = program.run("script.checkImportFile",
                             {{"mode", "fountain"}, {"fileName", "big.fountain"}, {"size", interchange::kMaxImportBytes}});
  EXPECT_TRUE(atLimit.value()["accepted"]);
  // Text that is not base64 never becomes a file to judge, so it is a bad request and not an
  // import refusal.
  EXPECT_EQ(program.run("script.importFile", {{"mode", "fountain"}, {"fileName", "a.fountain"}, {"bytes", "not*base64"}}).error().code,
            "bad_params");
}

TEST_F(InterchangeCommandsTest, FountainAndFdxExportsNeverReplaceAFileInTheDownloads) {
  Program program(root);
  const std::string title = program.session().activeScriptJson()["title"];
  // The folder is made here because the writer's file has to be in it before the first export.
  fs::create_directories(downloads);
  { std::ofstream(downloads / (title + ".fountain")) << "the writer's own file"; }
  // The plain name is taken by the writer's file, so the first export becomes " (1)"; with both
  // present, the second becomes " (2)".
  for (const char* name : {" (1).fountain", " (2).fountain"}) {
    auto fountain = program.run("script.export", {{"kind", "fountain"}});
    ASSERT_TRUE(fountain.ok()) << fountain.errorMessage();
    EXPECT_EQ(fountain.value()["fileName"], title + name);
    EXPECT_TRUE(fountain.value()["saved"]);
    // In desktop mode the file is already in its place, so there is no path for a browser to
    // fetch.
    EXPECT_FALSE(fountain.value().contains("download"));
  }
  EXPECT_EQ(readText(downloads / (title + ".fountain")), "the writer's own file");
  // Both exports come from the same unchanged document, so just their names differ.
  EXPECT_EQ(readText(downloads / (title + " (1).fountain")), readText(downloads / (title + " (2).fountain")));
  auto fdx = program.run("script.export", {{"kind", "fdx"}});
  // The number depends on the complete name: no FDX file exists yet, so this one keeps the plain
  // title despite the three Fountain files.
  EXPECT_EQ(fdx.value()["fileName"], title + ".fdx");

  // The title page the writer filled in the script store is the one exported.
  program.session().scripts().setTitlePage(
      json{{"title", "Night Shift"}, {"writtenBy", "Jo Writer"}, {"author", ""}, {"basedOn", ""}, {"contactInfo", "jo@example.com"},
           {"draftDate", ""}, {"copyright", ""}});
  auto titled = program.run("script.export", {{"kind", "fountain"}});
  ASSERT_TRUE(titled.ok());
  // The empty fields leave no line behind: of the seven set, three are written, and a blank line
  // ends the title page.
  EXPECT_EQ(readText(downloads / titled.value()["fileName"].get<std::string>()).rfind(
                "Title: Night Shift\nCredit: Jo Writer\nContact: jo@example.com\n\n", 0),
            0u);
  auto titledFdx = program.run("script.export", {{"kind", "fdx"}});
  // In FDX the same writtenBy value appears as an entry of type Credit.
  EXPECT_NE(readText(downloads / titledFdx.value()["fileName"].get<std::string>()).find("<Type>Credit</Type>\n      <Text>Jo Writer</Text>"),
            std::string::npos);
}

TEST_F(InterchangeCommandsTest, TheDesktopsPdfGoesWhereTheSaveDialogSaysAndACancelledOneWritesNothing) {
  std::vector<SaveDialogRequest> asked;
  // What the dialog will answer, read anew at each export. Empty stands for a cancelled dialog.
  std::optional<fs::path> answer;
  ExportTargets targets;
  // Answers at once, on the same call. The lambda refers to locals declared before the program, so
  // they outlive it.
  targets.saveDialog = [&](SaveDialogRequest request, std::function<void(std::optional<fs::path>)> chosen) {
    asked.push_back(request);
    chosen(answer);
  };
  Program program(root, true, targets);
  const std::string title = program.session().activeScriptJson()["title"];

  auto cancelled =
      program.run("script.export", {{"kind", "pdf"}, {"dialogTitle", "Als PDF exportieren"}, {"fileTypeName", "PDF-Dokument"}});
  ASSERT_TRUE(cancelled.ok()) << cancelled.errorMessage();
  // Cancelling is not an error: the request succeeds, says that nothing was saved, and shows no
  // toast.
  EXPECT_FALSE(cancelled.value()["saved"]);
  ASSERT_EQ(asked.size(), 1u);
  // The dialog's title and filter name come from the request; the suggested name, type and pattern
  // are supplied by the export itself.
  EXPECT_EQ(asked[0].suggestedName, title + ".pdf");
  EXPECT_EQ(asked[0].title, "Als PDF exportieren");
  EXPECT_EQ(asked[0].filterName, "PDF-Dokument");
  EXPECT_EQ(asked[0].mimeType, "application/pdf");
  EXPECT_EQ(asked[0].pattern, "*.pdf");
  EXPECT_TRUE(program.toasts.empty());
  EXPECT_TRUE(program.progress.empty());  // nothing was drawn
  EXPECT_FALSE(fs::exists(downloads));

  // The writer chose a file that exists: the dialog asked, so it is replaced.
  const fs::path chosen = root / "elsewhere" / "Chosen.pdf";
  fs::create_directories(chosen.parent_path());
  { std::ofstream(chosen) << "old"; }
  // The next export gets this path, in a folder other than the downloads, so the file there shows
  // that the dialog's choice was followed.
  answer = chosen;
  auto saved = program.run("script.export", {{"kind", "pdf"}});
  ASSERT_TRUE(saved.ok()) << saved.errorMessage();
  EXPECT_EQ(asked[1].filterName, "PDF Document");  // without the page's text
  EXPECT_TRUE(saved.value()["saved"]);
  // The answer names the file the writer chose and not the one suggested.
  EXPECT_EQ(saved.value()["fileName"], "Chosen.pdf");
  EXPECT_EQ(readText(chosen).substr(0, 5), "%PDF-");
  EXPECT_FALSE(fs::exists(downloads));
  // Its progress was told, page by page, and its end.
  ASSERT_GE(program.progress.size(), 2u);
  EXPECT_EQ(program.progress.front()["pages"], 1);
  // The last event marks the end, so the one before it is the last page, where the pages drawn
  // equal the total.
  EXPECT_EQ(program.progress[program.progress.size() - 2]["pages"], program.progress[program.progress.size() - 2]["total"]);
  EXPECT_TRUE(program.progress.back()["finished"]);

  // A file that cannot be written is a failure with its reason.
  { std::ofstream(root / "not-a-folder") << "x"; }
  // The parent is a regular file, so writing below it fails whatever rights the test runs with.
  answer = root / "not-a-folder" / "x.pdf";
  program.toasts.clear();
  auto failed = program.run("script.export", {{"kind", "pdf"}});
  EXPECT_FALSE(failed.ok());
  EXPECT_EQ(program.lastToastType(), "error");
  // The message names the path, so the writer can see which place could not be written.
  EXPECT_NE(program.lastToast().find("not-a-folder"), std::string::npos) << program.lastToast();
}

TEST_F(InterchangeCommandsTest, InWebModeEachExportIsOfferedOnceForTheBrowserAndNothingIsWrittenOnTheServer) {
  Program program(root, false);
  // The offers run on the program's clock, so they are made once the program is.
  auto offers = std::make_shared<interchange::DownloadOffers>(program.app.scheduler());
  // Registers the commands anew with these offers and with no save dialog.
  registerInterchangeCommands(program.app, *program.initializer, {offers, {}});
  ASSERT_TRUE(program.run("script.importFile", importParams("fdx", "d.fdx", kFdx)).ok());
  // A title that is not a safe file name on its own.
  json script = program.session().scripts().activeScript();
  script["title"] = "../.Pilot: Draft/2";
  program.session().scripts().setActiveScript(script);
  // From "../.Pilot: Draft/2": the dots at the very start are dropped and both slashes become '-'.
  // The dot after the first '-' no longer leads the name and stays, as does the colon.
  const std::string safeStem = "-.Pilot: Draft-2";

  auto fountain = program.run("script.export", {{"kind", "fountain"}});
  ASSERT_TRUE(fountain.ok()) << fountain.errorMessage();
  EXPECT_EQ(fountain.value()["fileName"], safeStem + ".fountain");
  // In web mode the answer carries a path under /download/ in place of a file on disk.
  const std::string path = fountain.value()["download"];
  EXPECT_EQ(path.rfind("/download/", 0), 0u);
  auto taken = offers->take(path);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->fileName, safeStem + ".fountain");
  EXPECT_EQ(taken->contentType, "text/plain; charset=utf-8");
  // The editor's document under the script store's title page.
  EXPECT_EQ(taken->bytes.substr(taken->bytes.find("\n\n")), "\n\n.INT. LIGHTHOUSE - NIGHT\nThe lamp turns.");
  // Taking an offer uses it up, so the same path gives nothing the second time.
  EXPECT_FALSE(offers->take(path));  // once only

  auto fdx = program.run("script.export", {{"kind", "fdx"}});
  ASSERT_TRUE(fdx.ok());
  EXPECT_EQ(program.lastToast(), "scriptToolbar.export.success");
  auto fdxFile = offers->take(fdx.value()["download"].get<std::string>());
  ASSERT_TRUE(fdxFile);
  EXPECT_EQ(fdxFile->contentType, "application/xml");
  EXPECT_EQ(fdxFile->bytes.rfind("<?xml", 0), 0u);

  auto pdf = program.run("script.export", {{"kind", "pdf"}});
  ASSERT_TRUE(pdf.ok()) << pdf.errorMessage();
  EXPECT_EQ(pdf.value()["fileName"], safeStem + ".pdf");
  const std::string pdfPath = pdf.value()["download"];
  // Unlike take, find leaves the offer in place, so it can be looked at several times and is still
  // there for the time limit to remove.
  ASSERT_NE(offers->find(pdfPath), nullptr);
  EXPECT_EQ(offers->find(pdfPath)->bytes.substr(0, 5), "%PDF-");
  EXPECT_EQ(offers->find(pdfPath)->contentType, "application/pdf");
  // Not fetched: gone after its time limit.
  program.clock().advance(interchange::DownloadOffers::kTimeLimit);
  EXPECT_EQ(offers->find(pdfPath), nullptr);
  // None of the three exports left a file or even the folder on the server.
  EXPECT_FALSE(fs::exists(downloads));
}

}  // namespace
}  // namespace penlore::workspace
