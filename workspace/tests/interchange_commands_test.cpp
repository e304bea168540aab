// Import and export through the bridge, on the real program with the sample script open: the
// file-type check by name, the imported document replacing the editor's (saved and undoable),
// failures leaving the script as it was, and the exports written into the download folder from
// the document as the editor holds it.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "common/key_value_store.h"
#include "common/log.h"
#include "editor/document.h"
#include "editor/editor.h"
#include "editor/nodes.h"
#include "editor/stored_form.h"
#include "store/database.h"
#include "store/database_provider.h"
#include "store/script_store.h"
#include "workspace/script_session.h"
#include "workspace/tests/program_run.h"

namespace penlore::workspace {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// One scene heading and one action line. The tests look for these texts in the editor, in the
// saved record and in the exported files, so changing them here means changing the expectations as
// well.
constexpr const char* kFdx = R"(<?xml version="1.0" encoding="UTF-8"?>
<FinalDraft DocumentType="Script" Template="Normal" Version="1">
  <Content>
    <Paragraph Type="Scene Heading"><Text>INT. LIGHTHOUSE - NIGHT</Text></Paragraph>
    <Paragraph Type="Action"><Text>The lamp turns.</Text></Paragraph>
  </Content>
</FinalDraft>)";

// A run that is started by its constructor and closed by its destructor, so the window is closed
// even when a failed ASSERT leaves the test early. The subscription comes before the start, so
// toasts from start-up are gathered too.
struct Program : testing::ProgramRun {
  explicit Program(const fs::path& root) : ProgramRun(root) {
    app.subscribe([this](const std::string& event, const json& data) {
      if (event == "toast") toasts.push_back(data);
    });
    start();
  }
  // Runs before toasts is destroyed, so a toast shown while closing still has a list to go to.
  ~Program() { close(); }
  // Runs a request to its answer, also one that a worker thread finishes.
  common::Result<json> run(const std::string& method, const json& params) {
    std::optional<common::Result<json>> out;
    app.invoke(method, params, [&](common::Result<json> r) { out = std::move(r); });
    // Taken from the real clock, because a worker thread takes real time while the manual clock
    // stands still. The loop runs posted work and yields in turn until the answer is in; the 60
    // seconds only keep a lost answer from hanging the test.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!out && std::chrono::steady_clock::now() < giveUp) {
      clock().runPending();
      if (!out) std::this_thread::yield();
    }
    EXPECT_TRUE(out.has_value()) << method << " did not answer";
    return out.value_or(common::Result<json>::failure("no answer"));
  }
  ScriptSession& session() { return *initializer->session(); }
  // The document as text, so that two states can be compared as strings. A script must be open,
  // since editor() is null otherwise.
  std::string document() { return editor::writeStoredDocument(session().editor()->document()); }
  // The last toast's title: its catalogue key, or its literal text.
  std::string lastToast() const {
    if (toasts.empty()) return "";
    // Only the first segment of the title is read, which is enough to tell these toasts apart.
    const json& segment = toasts.back()["title"][0];
    return segment.contains("key") ? segment["key"].get<std::string>() : segment["text"].get<std::string>();
  }
  std::string lastToastType() const { return toasts.empty() ? "" : toasts.back()["type"].get<std::string>(); }
  std::vector<json> toasts;
};

class InterchangeCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("penlore-interchange-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    // Only named here, not created: a successful export has to make the folder itself, and the
    // failure test checks that it does not exist.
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
  // Each mode gets the other's extension and its own in another case. The last name is the bare
  // word without a dot, which does not count as an extension.
  const Case cases[] = {
      {"fdx", "draft.FOUNTAIN", "scriptToolbar.import.invalidFileTypeFDX"},
      {"fdx", "DRAFT.FDX", nullptr},
      {"fountain", "draft.fdx", "scriptToolbar.import.invalidFileType"},
      {"fountain", "Pilot.Fountain", nullptr},
      {"fountain", "fountain", "scriptToolbar.import.invalidFileType"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fileName);
    // Without this, an accepted name would show the toast of the case before it, where an empty
    // string is expected.
    program.toasts.clear();
    auto checked = program.run("script.checkImportFile", {{"mode", c.mode}, {"fileName", c.fileName}});
    ASSERT_TRUE(checked.ok()) << checked.errorMessage();
    EXPECT_EQ(checked.value()["accepted"], c.refusal == nullptr);
    EXPECT_EQ(program.lastToast(), c.refusal ? c.refusal : "");
    // Accepted names stop here, since a real import would replace the document that the later
    // cases compare with before.
    if (!c.refusal) continue;
    // The import itself refuses it too, before reading the text.
    auto imported = program.run("script.importFile", {{"mode", c.mode}, {"fileName", c.fileName}, {"text", kFdx}});
    EXPECT_FALSE(imported.ok());
    EXPECT_EQ(program.lastToast(), c.refusal);
    EXPECT_EQ(program.document(), before);
  }
  // An unknown mode is a malformed request with its own error code, not a refused file.
  EXPECT_EQ(program.run("script.checkImportFile", {{"mode", "pdf"}, {"fileName", "a.pdf"}}).error().code, "bad_params");
}

TEST_F(InterchangeCommandsTest, AnImportReplacesTheDocumentIsSavedLikeAnEditAndCanBeUndone) {
  Program program(root);
  const std::string before = program.document();
  const std::string scriptId = program.session().activeScriptId();

  auto imported = program.run("script.importFile", {{"mode", "fdx"}, {"fileName", "DRAFT.FDX"}, {"text", kFdx}});
  ASSERT_TRUE(imported.ok()) << imported.errorMessage();
  EXPECT_EQ(program.lastToast(), "scriptToolbar.import.success");
  EXPECT_EQ(program.lastToastType(), "success");
  const std::string after = program.document();
  EXPECT_NE(after.find("INT. LIGHTHOUSE - NIGHT"), std::string::npos);
  EXPECT_EQ(after.find(before), std::string::npos);
  EXPECT_FALSE(program.session().scripts().importContent().has_value());  // taken by the editor

  // Lets the 2000 ms save delay pass, so the import is written. Content this short is stored
  // plain, so it can be searched without decompressing.
  program.clock().advance(2000);
  auto record = program.initializer->database().get().value()->findById("scripts", scriptId);
  ASSERT_TRUE(record.ok() && *record);
  EXPECT_NE((**record)["content"].get<std::string>().find("The lamp turns."), std::string::npos);

  // One undo must bring back the whole former document: the import is a single step, however many
  // blocks it replaced.
  ASSERT_TRUE(program.session().editor()->undo());
  EXPECT_EQ(program.document(), before);

  // Fountain text takes the same road.
  auto fountain = program.run("script.importFile",
                              {{"mode", "fountain"}, {"fileName", "pilot.FOUNTAIN"}, {"text", "EXT. DOCK - DAY\n\nGulls.\n"}});
  ASSERT_TRUE(fountain.ok()) << fountain.errorMessage();
  EXPECT_NE(program.document().find("Gulls."), std::string::npos);
}

TEST_F(InterchangeCommandsTest, AFailedImportShowsTheReadersMessageAndLeavesTheScriptAsItWas) {
  Program program(root);
  const std::string before = program.document();
  // Well-formed XML under an accepted file name, so the failure comes from the reader finding no
  // paragraphs.
  const std::string noParagraphs = R"(<FinalDraft><Content></Content></FinalDraft>)";
  auto failed = program.run("script.importFile", {{"mode", "fdx"}, {"fileName", "a.fdx"}, {"text", noParagraphs}});
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(program.lastToast(), "Invalid FDX file: No Paragraph elements found in Content section");
  EXPECT_EQ(program.lastToastType(), "error");
  EXPECT_EQ(program.document(), before);
  EXPECT_FALSE(program.session().scripts().importContent().has_value());

  // With the text left out, the request itself is wrong, and it is answered with a code before any
  // reading.
  EXPECT_EQ(program.run("script.importFile", {{"mode", "fdx"}, {"fileName", "a.fdx"}}).error().code, "bad_params");
}

// When readFile gives nothing, the result is an empty text, so the comparison fails and shows what
// was expected.
std::string readText(const fs::path& path) {
  auto text = common::readFile(path);
  return text ? *text : std::string();
}

TEST_F(InterchangeCommandsTest, ExportsWriteTheEditorsDocumentNamedAfterTheTitleIntoTheDownloads) {
  Program program(root);
  // Imported just now: the store's copy is not yet written, the export still sees it.
  ASSERT_TRUE(program.run("script.importFile", {{"mode", "fdx"}, {"fileName", "d.fdx"}, {"text", kFdx}}).ok());
  // Read from the session, so the expected file names follow the title the script really has.
  const std::string title = program.session().activeScriptJson()["title"];

  // The import has just shown its success toast, which would spoil the check below that the
  // Fountain export shows none.
  program.toasts.clear();
  auto fountain = program.run("script.export", {{"kind", "fountain"}});
  ASSERT_TRUE(fountain.ok()) << fountain.errorMessage();
  EXPECT_EQ(fountain.value()["fileName"], title + ".fountain");
  // With the script's title page first.
  EXPECT_EQ(readText(downloads / (title + ".fountain")), "Title: " + title + "\n\n.INT. LIGHTHOUSE - NIGHT\nThe lamp turns.");
  EXPECT_TRUE(program.toasts.empty());

  auto fdx = program.run("script.export", {{"kind", "fdx"}});
  ASSERT_TRUE(fdx.ok()) << fdx.errorMessage();
  EXPECT_NE(readText(downloads / (title + ".fdx")).find("<Text>The lamp turns.</Text>"), std::string::npos);
  EXPECT_EQ(program.lastToast(), "scriptToolbar.export.success");

  // The PDF is drawn on a worker; a second one does not overwrite the first.
  for (const char* name : {".pdf", " (1).pdf"}) {
    // The same request both times: the first finds the name free, the second finds it taken and
    // adds " (1)" before the extension.
    auto pdf = program.run("script.export", {{"kind", "pdf"}});
    ASSERT_TRUE(pdf.ok()) << pdf.errorMessage();
    EXPECT_EQ(pdf.value()["fileName"], title + name);
    // PDF files begin with these five characters, so an empty file or another format fails here.
    EXPECT_EQ(readText(downloads / (title + name)).substr(0, 5), "%PDF-");
  }
  EXPECT_EQ(program.run("script.export", {{"kind", "txt"}}).error().code, "bad_params");
}

TEST_F(InterchangeCommandsTest, ExportFailuresShowTheirToasts) {
  Program program(root);
  // A document with no screenplay element has nothing to print.
  editor::Document outlineOnly;
  editor::Block act = editor::makeOutline(1);
  act.children.push_back(editor::makeTextRun("# Act One", 0));
  outlineOnly.appendBlock(act);
  // replaceContent takes the stored form, so the document is built from blocks and then written
  // out as text.
  ASSERT_TRUE(program.session().editor()->replaceContent(editor::writeStoredDocument(outlineOnly)).ok());
  auto pdf = program.run("script.export", {{"kind", "pdf"}});
  EXPECT_FALSE(pdf.ok());
  EXPECT_EQ(program.lastToast(), "No content to export");

  // From here on editor() is null, so the helper document() must not be called.
  program.session().closeActiveScript();
  for (const char* kind : {"pdf", "fountain", "fdx"}) {
    program.toasts.clear();
    EXPECT_FALSE(program.run("script.export", {{"kind", kind}}).ok());
    EXPECT_EQ(program.lastToast(), "scriptToolbar.export.noContent") << kind;
  }
  // The same text imports well in the other tests, so what fails here is the lack of an open
  // script.
  EXPECT_FALSE(program.run("script.importFile", {{"mode", "fdx"}, {"fileName", "d.fdx"}, {"text", kFdx}}).ok());
  EXPECT_EQ(program.lastToast(), "scriptToolbar.import.error");
  // No export in this test succeeded, so not even the folder may have been made.
  EXPECT_FALSE(fs::exists(downloads));
}

}  // namespace
}  // namespace penlore::workspace
