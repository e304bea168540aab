/*
 * Gives the commands one way to read input, write output and report errors. Failures end in
 * fail(), which prints the message and returns 1, so a command can return its result directly as
 * the exit status. The readers print the reason themselves and return nothing, so their callers
 * need not print again.
 */
#include "cli/io.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>

#include "cli/output_file.h"
#include "common/key_value_store.h"

namespace penlore::cli {

std::string readStandardInput() {
  std::string text((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  return text;
}

std::optional<std::string> readInputFile(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    fail(path.string() + ": " + (std::filesystem::exists(path, ec) ? "not a regular file"
                                                                   : "no such file"));
    return std::nullopt;
  }
  // The size is checked before reading, so an oversized file is never loaded. Exactly 1073741824
  // bytes is still accepted.
  if (std::filesystem::file_size(path, ec) > kMaxInputFileBytes) {
    fail(path.string() + ": larger than 1 GiB");
    return std::nullopt;
  }
  auto text = common::readFile(path);
  if (!text) {
    fail(text.errorMessage());
    return std::nullopt;
  }
  return std::move(text).value();
}

std::optional<FileWithScriptId> parseFileWithScriptId(const std::vector<std::string>& args,
                                                      std::string_view command,
                                                      std::string_view noun) {
  FileWithScriptId parsed;
  // The option may stand before or after the file, and a repeated one overrides the earlier.
  // "a.json --script-id s1" gives path a.json and id s1.
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--script-id") {
      if (i + 1 >= args.size()) {
        fail("--script-id needs an ID");
        return std::nullopt;
      }
      parsed.scriptId = args[++i];
    } else if (parsed.path.empty()) {
      parsed.path = args[i];
    } else {
      fail(std::string(command) + " takes one " + std::string(noun) + " (see --help)");
      return std::nullopt;
    }
  }
  if (parsed.path.empty()) {
    fail(std::string(command) + " needs a " + std::string(noun) + " (see --help)");
    return std::nullopt;
  }
  return parsed;
}

namespace {

// An error of 0 means no reason was recorded, and EIO stands in for it.
int standardOutputFailure(int error) {
  return fail(std::string("standard output: ") + std::strerror(error ? error : EIO));
}

}  // namespace

int writeStandardOutput(std::string_view bytes) {
  errno = 0;
  // The flush makes a full disk or closed pipe show up here, while the command can still fail.
  if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || std::fflush(stdout) != 0)
    return standardOutputFailure(errno);
  return 0;
}

int writeOutput(const std::filesystem::path& path, std::string_view bytes) {
  auto written = writeOutputFile(path, bytes);
  return written ? 0 : fail(written.errorMessage());
}

int closeStandardOutput() {
  std::cout.flush();
  errno = 0;
  // The stream flags remember earlier failed writes, which a final flush with nothing left to
  // write would not reveal.
  const bool failedBefore = std::ferror(stdout) != 0 || std::cout.fail();
  if (std::fflush(stdout) != 0 || failedBefore) return standardOutputFailure(errno);
  return 0;
}

int fail(std::string_view message) {
  // A string_view need not end in a zero byte, so its length is passed explicitly.
  std::fprintf(stderr, "penlore-cli: %.*s\n", static_cast<int>(message.size()), message.data());
  return 1;
}

int usageError(std::string_view message) {
  fail(message);
  return 2;
}

}  // namespace penlore::cli
