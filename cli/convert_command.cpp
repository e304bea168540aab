/*
 * Turns one script format into another: the title-page option is taken out of the arguments first,
 * the remaining ones are read by position, and the script is rendered in memory before anything is
 * written. The export commands supply their format and read a stored document, while convert
 * derives the output format from the OUT path.
 */
#include <filesystem>
#include <optional>

#include "cli/commands.h"
#include "cli/io.h"
#include "common/key_value_store.h"
#include "interchange/script_file.h"
#include "interchange/title_page.h"

namespace penlore::cli {

namespace {

// Splits off "--title-page FILE.json"; fails on a missing or unreadable file.
bool takeTitlePage(Args& args, std::optional<interchange::TitlePage>& page, int& status) {
  // Only the first occurrence is handled; a second would stay in args and count as positional.
  // Without the option, page stays empty and the result is still true.
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] != "--title-page") continue;
    if (i + 1 >= args.size()) {
      status = fail("--title-page needs a JSON file");
      return false;
    }
    auto text = readInputFile(args[i + 1]);
    if (!text) {
      status = 1;
      return false;
    }
    auto parsed = interchange::titlePageFromJson(*text);
    if (!parsed) {
      status = fail(parsed.errorMessage());
      return false;
    }
    page = std::move(parsed).value();
    // Removing the flag and its value lets the option stand anywhere: IN --title-page T.json OUT
    // has the flag at i = 1 and leaves IN OUT.
    args.erase(args.begin() + static_cast<std::ptrdiff_t>(i), args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
    return true;
  }
  return true;
}

}  // namespace

int runExportCommand(Args args, interchange::ScriptFormat format, bool toFile) {
  std::optional<interchange::TitlePage> titlePage;
  int status = 0;
  if (!takeTitlePage(args, titlePage, status)) return status;
  if (args.size() != (toFile ? 2u : 1u)) return fail("wrong number of arguments (see --help)");
  auto doc = readInputFile(args[0]);
  if (!doc) return 1;
  auto bytes = interchange::renderScriptFile(format, *doc, titlePage ? &*titlePage : nullptr);
  if (!bytes) return fail(bytes.errorMessage());
  return toFile ? writeOutput(args[1], *bytes) : writeStandardOutput(*bytes);
}

int runConvert(const Args& input) {
  // A copy, because takeTitlePage erases from the list it is given.
  Args args = input;
  std::optional<interchange::TitlePage> titlePage;
  int status = 0;
  if (!takeTitlePage(args, titlePage, status)) return status;
  if (args.size() != 2) return fail("convert needs IN and OUT (see --help)");
  const std::filesystem::path in = args[0], out = args[1];
  // Checked before IN is read, so an unsupported OUT fails early.
  auto outFormat = interchange::scriptFormatOf(out);
  if (!outFormat) return fail("Cannot write " + out.filename().string() + ": use .fountain, .fdx, .json or .pdf");
  auto file = interchange::readScriptFile(in);
  if (!file) return fail(file.errorMessage());
  // A page given by option wins over the file's own.
  if (!titlePage) titlePage = file->titlePage;
  auto bytes = interchange::renderScriptFile(*outFormat, file->document, titlePage ? &*titlePage : nullptr);
  if (!bytes) return fail(bytes.errorMessage());
  return writeOutput(out, *bytes);
}

}  // namespace penlore::cli
