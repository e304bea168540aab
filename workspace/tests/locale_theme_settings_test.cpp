// The per-machine language and theme, kept in the key/value storage file.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

#include "common/key_value_store.h"
#include "workspace/locale_settings.h"
#include "workspace/theme_settings.h"

namespace penlore::workspace {
namespace {

namespace fs = std::filesystem;

// Runs the language and theme settings on a real storage file, in a temporary folder that each
// fixture test gets for itself. A test changes a setting through its object, or plants a raw value
// through `storage`, and then reads back. reread() opens the file with a second store, so its
// answer shows what reached the disk. The two plain tests need no folder: one maps system tags to
// codes, the other builds the theme on a null store.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("penlore-settings-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an earlier run with the same process id and test name may have left, before the
    // store opens its file.
    fs::remove_all(dir);
    storage = std::make_unique<common::KeyValueStore>(dir / "local-storage.json");
  }
  void TearDown() override { fs::remove_all(dir); }
  // The file as the next run reads it.
  std::optional<std::string> reread(const std::string& key) { return common::KeyValueStore(dir / "local-storage.json").get(key); }

  fs::path dir;
  std::unique_ptr<common::KeyValueStore> storage;
};

// The part before the hyphen decides, in either case: "pt-BR" gives "pt" and "DE" gives "de".
// Unsupported or malformed tags fall back to "en"; "ptbr" has no hyphen and is not read as "pt".
TEST(LanguageDetection, SystemTagsGiveACode) {
  struct Case {
    const char* tag;
    const char* code;
  } cases[] = {{"pt-BR", "pt"}, {"zh-CN", "zh"}, {"en-GB", "en"}, {"DE", "de"}, {"nl-NL", "en"},
               {"fr", "fr"},   {"", "en"},      {"-", "en"},      {"tr-TR-x-y", "tr"}, {"ptbr", "en"}};
  for (const auto& c : cases) EXPECT_EQ(detectLanguage(c.tag), c.code) << c.tag;
}

TEST_F(SettingsTest, TheDetectedLanguageIsStoredAtOnceAndAStoredOneWins) {
  LocaleSettings locale(storage.get());
  EXPECT_EQ(locale.current("pt-BR"), "pt");
  EXPECT_EQ(reread(kLanguageKey), "pt");
  EXPECT_EQ(locale.current("de-DE"), "pt") << "the stored language wins over the system's";

  // Written past LocaleSettings, because its own set() refuses unknown codes.
  ASSERT_TRUE(storage->set(kLanguageKey, "xx").ok());
  EXPECT_EQ(locale.current("nl-NL"), "en") << "an unknown stored value is treated as absent";
  EXPECT_EQ(reread(kLanguageKey), "en");
}

TEST_F(SettingsTest, SettingALanguageStoresKnownCodesOnly) {
  LocaleSettings locale(storage.get());
  auto set = locale.set("de");
  ASSERT_TRUE(set.ok());
  EXPECT_EQ(set.value(), "de");
  EXPECT_EQ(reread(kLanguageKey), "de");
  EXPECT_FALSE(locale.set("klingon").ok());
  EXPECT_EQ(reread(kLanguageKey), "de");
  EXPECT_EQ(LocaleSettings(nullptr).current("es-MX"), "es") << "without storage the detection still answers";
}

TEST_F(SettingsTest, ThemeDefaultsToSystemAndKeepsOnlyKnownValues) {
  // A new ThemeSettings for each check, since one object can hold a theme that is not in the file.
  EXPECT_EQ(ThemeSettings(storage.get()).theme(), "system");
  ASSERT_TRUE(storage->set(kThemeKey, "sepia").ok());
  EXPECT_EQ(ThemeSettings(storage.get()).theme(), "system") << "any other stored value is treated as absent";

  ThemeSettings theme(storage.get());
  ASSERT_TRUE(theme.setTheme("dark").ok());
  EXPECT_EQ(reread(kThemeKey), "dark");
  EXPECT_FALSE(theme.setTheme("sepia").ok());
  EXPECT_EQ(theme.theme(), "dark");
  EXPECT_EQ(ThemeSettings(storage.get()).theme(), "dark") << "the next run reads it";
}

TEST_F(SettingsTest, AThemeThatCannotBeStoredHoldsForThisRun) {
  // The configuration directory is a file: nothing can be written below it.
  fs::create_directories(dir);
  { std::ofstream(dir / "blocked") << "x"; }
  common::KeyValueStore blocked(dir / "blocked" / "local-storage.json");
  ThemeSettings theme(&blocked);
  EXPECT_TRUE(theme.setTheme("light").ok()) << "a storage failure is ignored";
  EXPECT_EQ(theme.theme(), "light");
}

TEST(SystemDarkPreference, IsReportedBesideTheSetting) {
  // systemDark stays null until it is first reported, so "unknown" differs from false.
  ThemeSettings theme(nullptr);
  EXPECT_EQ(theme.toJson(), nlohmann::json::parse(R"({"theme":"system","systemDark":null})"));
  EXPECT_TRUE(theme.setSystemDark(true));
  EXPECT_FALSE(theme.setSystemDark(true)) << "no change, nothing to announce";
  EXPECT_EQ(theme.toJson()["systemDark"], true);
}

}  // namespace
}  // namespace penlore::workspace
