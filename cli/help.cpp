/*
 * Builds the general help, one command's help and the manual page as strings, which the caller
 * prints. All three walk the table from commands(), and the general help and the page also walk
 * kOptions. Plain help uses the table's text as it stands, while the page first strips indentation
 * from the details and escapes what roff would interpret.
 */
#include "cli/help.h"

#include <cstdio>
#include <sstream>
#include <string_view>

#include "cli/commands.h"

namespace penlore::cli {

namespace {

struct Option {
  const char* name;
  const char* summary;
};

// These entries are only descriptions. The options themselves are matched by hand in cli/main.cpp,
// so a new one has to be added in both places.
constexpr Option kOptions[] = {
    {"--help", "Show this help."},
    {"--version", "Show the version."},
    {"--man", "Write the manual page (roff) on standard output."},
};

// Text at or over the width comes back whole, so a long usage pushes its summary right instead of
// being cut. With width 40, "--help" gets 34 spaces.
std::string padded(std::string_view text, std::size_t width) {
  std::string out(text);
  if (out.size() < width) out.append(width - out.size(), ' ');
  return out;
}

// Text as roff reads it: backslashes escaped, hyphens as minus signs (they are typed in
// commands), and a line that would start with a control character protected.
std::string roff(std::string_view text) {
  std::string out;
  bool lineStart = true;
  for (char c : text) {
    // The zero-width \& keeps a leading dot or quote from being read as a request: ".nf" becomes
    // "\&.nf", while "a.b" is unchanged.
    if (lineStart && (c == '.' || c == '\'')) out += "\\&";
    if (c == '\\') out += "\\e";
    else if (c == '-') out += "\\-";
    else out += c;
    lineStart = c == '\n';
  }
  return out;
}

// The command's details without the indentation --help gives them.
std::string unindented(std::string_view details) {
  std::string out;
  std::istringstream lines{std::string(details)};
  for (std::string line; std::getline(lines, line);) {
    std::size_t start = line.find_first_not_of(' ');
    // Lines indented less than four spaces, and blank ones, stay as they are. Six spaces become
    // two, so nested indentation survives.
    if (start != std::string::npos && start >= 4) line.erase(0, 4);
    out += line + "\n";
  }
  return out;
}

}  // namespace

std::string helpText() {
  std::string out = "Usage: penlore-cli COMMAND [ARGS...]\n\nCommands:\n";
  for (const auto& command : commands()) {
    out += "  " + padded(command.usage, 40) + " " + command.summary + "\n";
    if (command.details) out += std::string(command.details) + "\n";
  }
  out += "\nOptions:\n";
  for (const auto& option : kOptions) out += "  " + padded(option.name, 40) + " " + option.summary + "\n";
  return out;
}

std::string commandHelpText(const std::string& name) {
  for (const auto& command : commands()) {
    if (name != command.name) continue;
    std::string out = "Usage: penlore-cli " + std::string(command.usage) + "\n" + command.summary + "\n";
    if (command.details) out += std::string(command.details) + "\n";
    return out;
  }
  // An empty string tells the caller that no command has this name.
  return {};
}

std::string manualPage() {
  std::string out;
  // The literals here are already roff, with hyphens escaped by hand; only text from the tables
  // goes through roff().
  out += ".TH PENLORE\\-CLI 1 \"\" \"Penlore " + std::string(kVersion) + "\" \"User Commands\"\n";
  out += ".SH NAME\npenlore\\-cli \\- convert, inspect and edit screenplays with Penlore's core\n";
  out += ".SH SYNOPSIS\n.B penlore\\-cli\n.I COMMAND\n.RI [ ARGS ...]\n";
  out += ".SH DESCRIPTION\n.B penlore\\-cli\nruns the conversions and the editing of Penlore, the screenwriting "
         "editor, without a window: Fountain, Final Draft (FDX), PDF and stored documents (JSON), statistics, "
         "scenes and characters, the local database and its synchronisation.\n"
         "Errors are reported on standard error as\n.RB \\(lq penlore\\-cli:\n.IR message \\(rq.\n"
         "An output file is replaced whole or not at all.\n";
  out += ".SH COMMANDS\n";
  for (const auto& command : commands()) {
    out += ".TP\n.B " + roff(command.usage) + "\n" + roff(command.summary) + "\n";
    // Indentation goes first, because a line can begin with a dot only once its spaces are gone,
    // and roff() must see that. The stripped text ends in a newline, so .fi starts its own line.
    if (command.details) out += ".RS\n.nf\n" + roff(unindented(command.details)) + ".fi\n.RE\n";
  }
  out += ".SH OPTIONS\n";
  for (const auto& option : kOptions) out += ".TP\n.B " + roff(option.name) + "\n" + roff(option.summary) + "\n";
  out += ".SH ENVIRONMENT\n"
         ".TP\n.BR PENLORE_BACKEND_URL ,\\~ PENLORE_BACKEND_KEY\nThe backend that sync and account use; "
         "without them the machine is local-only.\n"
         ".TP\n.BR XDG_DATA_HOME ,\\~ XDG_CONFIG_HOME\nThe folders of the local database and of the machine's "
         "stored settings (in com.vantrel.penlore below them).\n";
  out += ".SH EXIT STATUS\n0 on success, 1 when the command failed (also when its output could not be "
         "written), 2 for a command line that is not understood.\n";
  return out;
}

}  // namespace penlore::cli
