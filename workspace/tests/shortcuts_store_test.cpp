// The shortcut store: the action table and its defaults per platform, the reserved combinations,
// conflicts, reading the stored map, matching key presses; and, through the bridge on the real
// program, bindings kept with the preferences across a restart.

#include "workspace/shortcuts_store.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <set>

#include "common/log.h"
#include "common/scheduler.h"
#include "store/database.h"
#include "store/database_provider.h"
#include "sync/backend_config.h"
#include "workspace/app.h"
#include "workspace/commands.h"
#include "workspace/initializer.h"
#include "workspace/tests/program_run.h"
#include "workspace/ui_store.h"

namespace penlore::workspace {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Makes an enabled binding. Disabled ones are written out in the tests, either as unsetBinding()
// or as a KeyBinding whose last member is false.
KeyBinding bound(std::string key, std::vector<std::string> modifiers) { return {std::move(key), std::move(modifiers), true}; }

// A store together with the number of times its write hook ran. The hook captures this, so a copy
// would go on counting into the original object. The counter is declared before the store so that
// it is initialised first and destroyed last.
struct Counted {
  int writes = 0;
  ShortcutsStore store;
  explicit Counted(const std::string& platform = kPlatformLinux)
      : store(platform, ShortcutsStore::Hooks{[this] { ++writes; }}) {}
};

// The ids are compared as a sequence, so moving an action in the table fails here just as adding
// or removing one does. The exported map follows the same order.
TEST(ShortcutActions, TheTableInOrderWithScopesCategoriesAndDefaultsPerPlatform) {
  std::vector<std::string> ids;
  for (const auto& action : shortcutActions()) ids.emplace_back(action.id);
  EXPECT_EQ(ids, (std::vector<std::string>{
                     "createProject", "createScript", "openSearchDialog", "toggleFocusMode", "togglePagination",
                     "toggleCommentingMode", "toggleOutlineVisible", "toggleHistoryPanel", "toggleScrollSync",
                     "toggleShowSceneNotes", "toggleShowOutlinesInSidebar", "openFloatingCommentInput",
                     "setMinimalLayout", "formatHeading", "formatSubheading", "formatAction", "formatCharacter",
                     "formatDialogue", "formatParenthetical", "formatTransition", "insertPageBreak",
                     "applyOutlineLevel1", "applyOutlineLevel2", "applyOutlineLevel3", "removeOutline", "formatBold",
                     "formatItalic", "formatUnderline"}));

  std::map<std::string, int> perScope, perCategory;
  for (const auto& action : shortcutActions()) {
    ++perScope[action.scope];
    ++perCategory[action.category];
  }
  // Both groupings add up to the 28 ids above: 12 + 16 by scope and 2 + 11 + 12 + 3 by category. A
  // new action has to raise one count in each.
  EXPECT_EQ(perScope, (std::map<std::string, int>{{"global", 12}, {"editor", 16}}));
  EXPECT_EQ(perCategory, (std::map<std::string, int>{{"project", 2}, {"ui", 11}, {"scriptElement", 12}, {"textFormat", 3}}));
  // These two are neighbours in the table but differ in scope, so scope can't be inferred from an
  // action's position.
  EXPECT_STREQ(findShortcutAction("openFloatingCommentInput")->scope, "editor");
  EXPECT_STREQ(findShortcutAction("setMinimalLayout")->scope, "global");
  EXPECT_EQ(findShortcutAction("nope"), nullptr);

  struct Case {
    const char* id;
    // Modifiers are sorted by name here, which is why the Mac form of createProject is
    // "alt+meta+shift+p" although its binding lists meta first.
    std::string linux;  // canonical text
    std::string mac;
  } cases[] = {
      {"createProject", "alt+ctrl+shift+p", "alt+meta+shift+p"},
      {"openSearchDialog", "ctrl+shift+k", "meta+shift+k"},
      {"openFloatingCommentInput", "ctrl+k", "meta+k"},
      {"insertPageBreak", "ctrl+shift+enter", "meta+shift+enter"},
      {"formatHeading", "alt+1", "alt+1"},
      {"removeOutline", "alt+shift+0", "alt+shift+0"},
      {"formatUnderline", "ctrl+u", "meta+u"},
      {"toggleScrollSync", "", ""},
  };
  // Windows has no column of its own: it is checked against the Linux text, with Ctrl as the
  // primary modifier where the Mac has Command.
  ShortcutsStore onLinux(kPlatformLinux), onMac(kPlatformMac), onWindows(kPlatformWindows);
  for (const auto& c : cases) {
    EXPECT_EQ(onLinux.getShortcutString(c.id), c.linux) << c.id;
    EXPECT_EQ(onWindows.getShortcutString(c.id), c.linux) << c.id;
    EXPECT_EQ(onMac.getShortcutString(c.id), c.mac) << c.id;
  }
  // Stored as the table writes them: the primary modifier first, keys lower-case, "Enter" as is.
  EXPECT_EQ(*onMac.getShortcut("createProject"), bound("p", {"meta", "alt", "shift"}));
  EXPECT_EQ(*onLinux.getShortcut("insertPageBreak"), bound("Enter", {"ctrl", "shift"}));
  EXPECT_EQ(*onLinux.getShortcut("toggleShowSceneNotes"), unsetBinding());
  // Defaults are served from construction on, but the store counts as loaded only once
  // initializeShortcuts has run.
  EXPECT_FALSE(onLinux.isLoaded());
}

// The first argument says whether the program runs in the desktop host, the second is the platform
// name the browser gives. In the browser cases the Mac name is recognised, while a Linux, Windows
// or empty name gives Windows.
TEST(ShortcutActions, PlatformDetection) {
  EXPECT_EQ(detectPlatform(false, "MacIntel"), kPlatformMac);
  EXPECT_EQ(detectPlatform(false, "Linux x86_64"), kPlatformWindows);
  EXPECT_EQ(detectPlatform(false, "Win32"), kPlatformWindows);
  EXPECT_EQ(detectPlatform(false, ""), kPlatformWindows);
#ifndef __APPLE__
  // The Mac name is passed on purpose: in the desktop host it must have no influence. The check is
  // left out of Apple builds, where the host's own answer would not be Linux.
  EXPECT_EQ(detectPlatform(true, "MacIntel"), kPlatformLinux) << "the desktop host knows its own platform";
#endif
}

// A refusal has to leave no trace beyond its log line: the binding, the write count and the
// observers are all checked after the whole table of attempts.
TEST(ShortcutsStore, ReservedCombinationsAreRefusedAndChangeNothing) {
  ASSERT_EQ(reservedShortcuts().size(), 48u);
  // A set drops duplicates, so the same size of 48 shows that no combination is listed twice.
  EXPECT_EQ(std::set<std::string>(reservedShortcuts().begin(), reservedShortcuts().end()).size(), 48u);
  common::LogCapture logs;
  Counted counted;
  ShortcutsStore& store = counted.store;
  int notified = 0;
  store.observe([&](const auto&) { ++notified; });
  const KeyBinding before = *store.getShortcut("formatBold");
  // Lookup goes by canonical text, so "T" with Ctrl is refused as "ctrl+t", and Tab with {shift,
  // ctrl} as "ctrl+shift+tab". The Meta rows are refused although this is a Linux store, so the
  // list is not narrowed by platform.
  struct Case {
    KeyBinding binding;
    const char* canonical;
  } cases[] = {
      {bound("t", {"ctrl"}), "ctrl+t"},
      {bound("T", {"ctrl"}), "ctrl+t"},
      {bound("Tab", {"shift", "ctrl"}), "ctrl+shift+tab"},
      {bound("9", {"ctrl"}), "ctrl+9"},
      {bound("F12", {}), "f12"},
      {bound(",", {"meta"}), "meta+,"},
      {bound("q", {"meta"}), "meta+q"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(store.updateShortcut("formatBold", c.binding), ShortcutUpdate::Reserved) << c.canonical;
    EXPECT_TRUE(logs.contains(std::string("[ShortcutsStore] Cannot use reserved shortcut: ") + c.canonical));
    // The query gives the same verdict as the update without attempting a change, so a caller can
    // ask first.
    EXPECT_TRUE(store.isShortcutAvailable(c.binding, "formatBold").reserved);
  }
  EXPECT_EQ(*store.getShortcut("formatBold"), before);
  EXPECT_EQ(counted.writes, 0);
  EXPECT_EQ(notified, 0);
  // Next to them, what is not reserved.
  EXPECT_EQ(store.updateShortcut("formatBold", bound("0", {"ctrl"})), ShortcutUpdate::Stored);
  // Ctrl+Q is free although Meta+Q is reserved, just as Ctrl+0 is free although Ctrl+9 is not.
  // Reservation is per exact combination, not per key.
  EXPECT_EQ(store.updateShortcut("formatItalic", bound("q", {"ctrl"})), ShortcutUpdate::Stored);
  EXPECT_EQ(counted.writes, 2) << "each successful change writes once";
}

// The second argument of isShortcutAvailable is the action being edited. It is left out of the
// comparison, otherwise an action could not be given the binding it already has.
TEST(ShortcutsStore, ConflictsNameTheOtherActionAndDisabledBindingsNeverConflict) {
  common::LogCapture logs;
  Counted counted;
  ShortcutsStore& store = counted.store;
  // This is the default of toggleFocusMode, which makes it taken for the other actions until that
  // one is cleared further down.
  const KeyBinding focusKeys = bound("f", {"ctrl", "alt", "shift"});

  ShortcutAvailability taken = store.isShortcutAvailable(focusKeys, "createProject");
  EXPECT_FALSE(taken.available);
  EXPECT_FALSE(taken.reserved);
  EXPECT_EQ(taken.conflictWith, "toggleFocusMode");
  // Modifier order and letter case do not make a different combination.
  EXPECT_EQ(store.isShortcutAvailable(bound("F", {"shift", "alt", "ctrl"}), "createProject").conflictWith,
            "toggleFocusMode");
  EXPECT_TRUE(store.isShortcutAvailable(focusKeys, "toggleFocusMode").available) << "its own binding";

  EXPECT_EQ(store.updateShortcut("createProject", focusKeys), ShortcutUpdate::Conflict);
  EXPECT_TRUE(logs.contains("[ShortcutsStore] Shortcut conflict: alt+ctrl+shift+f toggleFocusMode"));
  EXPECT_EQ(store.getShortcutString("createProject"), "alt+ctrl+shift+p");
  EXPECT_EQ(counted.writes, 0);

  // Three actions are unset by default; clearing more never collides with them.
  EXPECT_TRUE(store.isShortcutAvailable(unsetBinding(), "toggleScrollSync").available);
  // Clearing goes through the same update call as setting. It answers Stored and counts as a
  // write.
  EXPECT_EQ(store.updateShortcut("toggleFocusMode", unsetBinding()), ShortcutUpdate::Stored);
  // A disabled binding may still carry a key. Its canonical text is nonetheless empty, and Ctrl+X
  // stays free for others, as the availability check below confirms.
  EXPECT_EQ(store.updateShortcut("createScript", KeyBinding{"x", {"ctrl"}, false}), ShortcutUpdate::Stored);
  EXPECT_EQ(store.getShortcutString("createScript"), "");
  // The freed combination is now free for another action, a disabled one with the same key too.
  EXPECT_EQ(store.updateShortcut("createProject", focusKeys), ShortcutUpdate::Stored);
  EXPECT_TRUE(store.isShortcutAvailable(bound("x", {"ctrl"}), "formatBold").available);
  // The three writes are clearing toggleFocusMode, disabling createScript and giving createProject
  // the freed keys. The refused update and the availability queries add nothing.
  EXPECT_EQ(counted.writes, 3);
}

// Runs on the Mac so that the restored default, "meta+b", can be told apart from the Ctrl form
// used on the other platforms.
TEST(ShortcutsStore, ResetsRestoreThePlatformsDefaultsAndWriteOnce) {
  Counted counted(kPlatformMac);
  ShortcutsStore& store = counted.store;
  // toggleScrollSync has no default combination, so resetting it later has to unset it again, not
  // bring back some key.
  store.updateShortcut("toggleScrollSync", bound("s", {"meta", "alt"}));
  store.updateShortcut("formatBold", unsetBinding());
  EXPECT_EQ(store.matchEvent({"s", false, true, false, true}), "toggleScrollSync");
  ASSERT_TRUE(store.resetShortcut("toggleScrollSync"));
  EXPECT_EQ(*store.getShortcut("toggleScrollSync"), unsetBinding()) << "unset again after its reset";
  // Resetting one action leaves the others alone: formatBold is still cleared at this point.
  EXPECT_EQ(store.getShortcutString("formatBold"), "");
  EXPECT_FALSE(store.resetShortcut("nope"));
  // Two updates and one reset make three. The reset of an unknown action returns false and writes
  // nothing.
  EXPECT_EQ(counted.writes, 3);
  store.resetAllShortcuts();
  EXPECT_EQ(store.getShortcutString("formatBold"), "meta+b");
  // Resetting everything adds a single write for the whole map, not one per action.
  EXPECT_EQ(counted.writes, 4);
}

// All four modifier flags must equal the binding's, those not held included. Ctrl+K and
// Ctrl+Shift+K belong to different actions, so accepting extra modifiers would let one press fit
// both.
TEST(ShortcutsStore, MatchingWantsTheExactModifiers) {
  ShortcutsStore store(kPlatformLinux);
  struct Case {
    // The braces below fill key, ctrl, alt, shift and meta in that order. The key is compared
    // without regard to case, so "P" and "enter" match bindings stored as "p" and "Enter".
    KeyPress press;
    std::optional<std::string> action;
  } cases[] = {
      {{"p", true, true, true, false}, "createProject"},
      {{"P", true, true, true, false}, "createProject"},
      {{"p", true, true, false, false}, std::nullopt},  // no Shift
      {{"p", true, true, true, true}, std::nullopt},    // Meta as well
      {{"k", true, false, true, false}, "openSearchDialog"},
      {{"k", true, false, false, false}, "openFloatingCommentInput"},
      {{"4", false, true, false, false}, "formatCharacter"},
      {{"1", false, true, true, false}, "applyOutlineLevel1"},
      {{"enter", true, false, true, false}, "insertPageBreak"},
      {{"Enter", true, false, false, false}, std::nullopt},
      {{"", true, false, false, false}, std::nullopt},
      {{"b", false, false, false, true}, std::nullopt},  // Command+B is the Mac's
  };
  for (const auto& c : cases) {
    EXPECT_EQ(store.matchEvent(c.press), c.action) << c.press.key << c.press.ctrl << c.press.alt << c.press.shift;
  }
  // A cleared binding triggers nothing any more.
  store.updateShortcut("formatCharacter", unsetBinding());
  EXPECT_EQ(store.matchEvent({"4", false, true, false, false}), std::nullopt);
}

// Loading merges entry by entry: a valid stored binding wins, and a missing or malformed one falls
// back to the default of the platform that is reading, not of the one that saved.
TEST(ShortcutsStore, TheStoredMapOverTheDefaults) {
  common::LogCapture logs;
  ShortcutsStore mac(kPlatformMac);
  mac.updateShortcut("toggleScrollSync", bound("s", {"meta", "alt"}));
  const std::string saved = mac.exportShortcuts();
  // The whole map, in table order.
  EXPECT_EQ(saved.find("\"createProject\""), 1u);
  // createProject at offset 1, right behind the opening brace, rules out alphabetical order, in
  // which applyOutlineLevel1 would come first.
  EXPECT_LT(saved.find("\"formatItalic\""), saved.find("\"formatUnderline\""));

  // A Mac user's map read on Linux keeps Command; actions the map lacks take Linux's defaults,
  // entries for actions this program does not have and malformed ones are passed over.
  json map = json::parse(saved);
  map.erase("formatBold");
  // The entry is well formed and differs from the real ones only in its action id. Ctrl+Z is
  // pressed at the end to show that it did not slip in as a live binding.
  map["someRetiredAction"] = {{"key", "z"}, {"modifiers", {"ctrl"}}, {"enabled", true}};
  map["formatItalic"] = "not a binding";
  ShortcutsStore linux(kPlatformLinux);
  int notified = 0;
  // Registered before loading, so it sees the load's notification. The three fields must arrive
  // together in one call, so that an observer isn't told of new bindings while the store still
  // reports itself as not loaded.
  linux.observe([&](const auto& fields) {
    ++notified;
    EXPECT_EQ(fields, (store::Observable::Fields{"shortcuts", "isLoaded", "currentUserId"}));
  });
  linux.initializeShortcuts("user-1", map.dump());
  EXPECT_TRUE(logs.contains("[ShortcutsStore] Loaded custom shortcuts from preferences"));
  EXPECT_TRUE(linux.isLoaded());
  EXPECT_EQ(linux.currentUserId(), "user-1");
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(linux.getShortcutString("createProject"), "alt+meta+shift+p");
  EXPECT_EQ(linux.getShortcutString("toggleScrollSync"), "alt+meta+s");
  EXPECT_EQ(linux.getShortcutString("formatBold"), "ctrl+b");
  EXPECT_EQ(linux.getShortcutString("formatItalic"), "ctrl+i");
  EXPECT_EQ(linux.matchEvent({"z", true, false, false, false}), std::nullopt);

  // Text that does not parse: the defaults, and the failure logged. Nothing saved: the defaults.
  for (const char* text : {"{not json", "[1,2]"}) {
    // Clearing is needed because the successful load above already logged "Loaded custom
    // shortcuts", which would fail the negative check below.
    logs.clear();
    ShortcutsStore store(kPlatformLinux);
    // Alt+J is set before loading to show that a failed load really returns to the defaults and
    // does not merely keep what was there. The second text, "[1,2]", is valid JSON but no object,
    // and counts as a parse failure too.
    store.updateShortcut("formatBold", bound("j", {"alt"}));
    store.initializeShortcuts("user-2", std::string(text));
    EXPECT_TRUE(logs.contains("[ShortcutsStore] Failed to parse saved shortcuts:")) << text;
    EXPECT_FALSE(logs.contains("Loaded custom shortcuts")) << text;
    EXPECT_TRUE(store.isLoaded());
    EXPECT_EQ(store.getShortcutString("formatBold"), "ctrl+b") << text;
  }
  ShortcutsStore fresh(kPlatformWindows);
  // No saved text is an ordinary start, not an error: the export must equal that of a store that
  // has never been initialised.
  fresh.initializeShortcuts("user-3", std::nullopt);
  EXPECT_EQ(fresh.exportShortcuts(), ShortcutsStore(kPlatformWindows).exportShortcuts());
}

// The store distinguishes stored bindings from those filled in by default, even where both look
// alike. A platform change replaces only the latter.
TEST(ShortcutsStore, APlatformReportedLaterChangesOnlyWhatWasNotStored) {
  ShortcutsStore store(kPlatformWindows);
  json saved = json::object();
  // Ctrl+B is also the Windows default, so only its presence in the saved map can keep it from
  // turning into Meta+B when the platform changes.
  saved["formatBold"] = {{"key", "b"}, {"modifiers", {"ctrl"}}, {"enabled", true}};
  store.initializeShortcuts("user-1", saved.dump());
  std::vector<store::Observable::Fields> notes;
  store.observe([&](const auto& fields) { notes.push_back(fields); });
  store.setPlatform(kPlatformMac);
  EXPECT_EQ(store.platform(), kPlatformMac);
  EXPECT_EQ(store.getShortcutString("formatBold"), "ctrl+b") << "stored";
  EXPECT_EQ(store.getShortcutString("formatItalic"), "meta+i") << "the new platform's default";
  store.setPlatform(kPlatformMac);
  // Two calls, one note: reporting the platform the store already has does not notify.
  EXPECT_EQ(notes.size(), 1u);
  // Once a change has been written, the whole map is the stored one.
  store.updateShortcut("toggleScrollSync", bound("s", {"alt"}));
  // The update above wrote all the bindings, so formatItalic's Meta+I, until then a mere default,
  // now counts as stored and survives the return to Windows.
  store.setPlatform(kPlatformWindows);
  EXPECT_EQ(store.getShortcutString("formatItalic"), "meta+i");
}

// Through the bridge on the real program: refusals answer why, a change is stored with the
// preferences, and the next run reads it back.
class ShortcutCommandsTest : public ::testing::Test {
 protected:
  // One run of the program that collects the changes ShortcutsStore announces. It subscribes
  // before start() and then empties the list, so the tests count only what their own calls caused.
  struct Program : testing::ProgramRun {
    Program(const fs::path& root, bool desktop) : ProgramRun(root, desktop) {
      app.subscribe([this](const std::string& event, const json& data) {
        if (event == "store" && data["store"] == "ShortcutsStore") shortcutEvents.push_back(data["changes"]);
      });
      start();
      shortcutEvents.clear();  // what start-up loaded
    }
    // Closing here, not later in a base destructor, keeps shortcutEvents alive while the program
    // shuts down, since the subscriber still writes to it.
    ~Program() { close(); }
    // Reads the preferences record straight from the database, so it shows what was persisted and
    // not what the store holds in memory. It needs a current user, because the record's id is
    // built from the user's id.
    std::optional<std::string> storedBindings() {
      auto* ui = initializer->ui();
      auto database = initializer->database().get();
      auto record = database.value()->findById("user_preferences", "prefs-" + *ui->currentUserId());
      // The order matters: the result must have succeeded before its value is read, and the record
      // must exist before its fields are. Each of these cases answers nullopt, as does a record
      // without shortcuts.
      if (!record.ok() || !record.value() || !record.value()->contains("keyboardShortcuts")) return std::nullopt;
      // The field is a string holding JSON text, not a nested object, so callers parse it once
      // more.
      return (*record.value())["keyboardShortcuts"].get<std::string>();
    }

    std::vector<json> shortcutEvents;
  };

  void SetUp() override {
    // Process id and test name keep parallel runs apart. What an earlier run with the same id left
    // behind is removed before the test starts, since stored preferences would change the expected
    // defaults.
    root = fs::temp_directory_path() / ("penlore-shortcuts-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
  }
  void TearDown() override { fs::remove_all(root); }
  common::LogCapture logs;
  fs::path root;
};

// The JSON shape in which bindings cross the bridge. An unset one is binding("", {}, false).
json binding(const std::string& key, std::vector<std::string> modifiers, bool enabled = true) {
  return {{"key", key}, {"modifiers", modifiers}, {"enabled", enabled}};
}

// The two blocks are two runs on one directory. The first program is closed at the end of its
// block, before the second opens the same data.
TEST_F(ShortcutCommandsTest, ChangesAreStoredWithThePreferencesAndReadBackNextRun) {
  {
    Program program(root, false);
    auto stores = program.invoke("app.stores").value();
    EXPECT_EQ(stores["ShortcutsStore"]["isLoaded"], true) << "initialised when the preferences were read";
    EXPECT_EQ(stores["ShortcutsStore"]["platform"], kPlatformWindows) << "web mode, before the page reports";
    EXPECT_EQ(stores["ShortcutsStore"]["shortcuts"]["formatBold"], binding("b", {"ctrl"}));

    auto refused = program.invoke("shortcuts.updateShortcut",
                                  {{"actionId", "createProject"}, {"binding", binding("f", {"ctrl", "alt", "shift"})}});
    // A refusal is a successful answer whose "stored" is false, so the page can show the reason.
    // Failed results are kept for requests that make no sense, such as those in the loop below.
    ASSERT_TRUE(refused.ok());
    EXPECT_EQ(refused.value(), json({{"stored", false}, {"available", false}, {"reserved", false},
                                     {"conflictWith", "toggleFocusMode"}}));
    auto reserved =
        program.invoke("shortcuts.updateShortcut", {{"actionId", "formatBold"}, {"binding", binding("t", {"ctrl"})}});
    EXPECT_EQ(reserved.value()["reserved"], true);
    EXPECT_EQ(program.shortcutEvents.size(), 0u) << "refusals change nothing";
    // One bad part in each request: an unknown action, an unknown modifier, and an enabled binding
    // without a key.
    for (const json& bad : {json{{"actionId", "nope"}, {"binding", binding("x", {"alt"})}},
                            json{{"actionId", "formatBold"}, {"binding", binding("x", {"hyper"})}},
                            json{{"actionId", "formatBold"}, {"binding", binding("", {"alt"})}}}) {
      auto answer = program.invoke("shortcuts.updateShortcut", bad);
      EXPECT_FALSE(answer.ok()) << bad.dump();
    }

    // The page on a Mac says so once: the defaults follow, and are shown at once.
    EXPECT_EQ(program.invoke("shortcuts.reportBrowserPlatform", {{"name", "MacIntel"}}).value()["platform"], "mac");
    ASSERT_EQ(program.shortcutEvents.size(), 1u);
    // Nothing has been stored yet in this run, so formatBold is still a default and moves from
    // Ctrl to Meta with the platform.
    EXPECT_EQ(program.shortcutEvents[0]["shortcuts"]["formatBold"], binding("b", {"meta"}));

    auto stored = program.invoke("shortcuts.updateShortcut",
                                 {{"actionId", "toggleScrollSync"}, {"binding", binding("s", {"meta", "alt"})}});
    EXPECT_EQ(stored.value()["stored"], true);
    // The page's event flags that are left out, ctrlKey and shiftKey, count as not pressed, and
    // the upper-case "S" still matches the stored "s".
    EXPECT_EQ(program.invoke("shortcuts.matchEvent", {{"key", "S"}, {"metaKey", true}, {"altKey", true}}).value(),
              "toggleScrollSync");
    auto record = program.storedBindings();
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(json::parse(*record)["toggleScrollSync"], binding("s", {"meta", "alt"}));
    // The preferences hold exactly the exported text, so what is saved is the whole map and not
    // just the changed action.
    EXPECT_EQ(*record, program.invoke("shortcuts.exportShortcuts").value().get<std::string>());
  }
  {
    // The next run, in web mode on another machine: the stored map, Command included.
    Program program(root, false);
    EXPECT_EQ(program.invoke("shortcuts.getShortcutString", {{"actionId", "toggleScrollSync"}}).value(), "alt+meta+s");
    // formatBold was never changed by hand, but the update in the first run stored the complete
    // map. It therefore keeps Meta although this run starts without a Mac being reported.
    EXPECT_EQ(program.invoke("shortcuts.getShortcut", {{"actionId", "formatBold"}}).value(), binding("b", {"meta"}));
    EXPECT_TRUE(logs.contains("[ShortcutsStore] Loaded custom shortcuts from preferences"));
    EXPECT_TRUE(program.invoke("shortcuts.resetAllShortcuts").ok());
    // The reset reaches the database too. With no default of its own, toggleScrollSync is saved as
    // an empty, disabled binding.
    EXPECT_EQ(json::parse(*program.storedBindings())["toggleScrollSync"], binding("", {}, false));
  }
}

// In desktop mode a browser report is answered, not rejected, but the answer names the host's
// platform and no change event follows.
TEST_F(ShortcutCommandsTest, TheDesktopHostsPlatformIsNotTheBrowsersToChange) {
  Program program(root, true);
  EXPECT_EQ(program.invoke("shortcuts.reportBrowserPlatform", {{"name", "MacIntel"}}).value()["platform"],
            detectPlatform(true));
  EXPECT_TRUE(program.shortcutEvents.empty());
}

}  // namespace
}  // namespace penlore::workspace
