// Where the commands' output goes: every failed write ends in a non-zero exit with the reason,
// a file is replaced whole or left as it was, and only regular files are ever renamed over.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "cli/tests/cli_helpers.h"

namespace penlore::cli {
namespace {

namespace fs = std::filesystem;
using testing::OutputSetup;
using testing::runCli;

// A heading and an action, so that the exports have content to write.
constexpr const char* kDocument =
    R"({"root":{"type":"root","children":[{"type":"script-paragraph","scriptType":"heading",)"
    R"("children":[{"type":"text","text":"INT. ROOM - DAY"}]},{"type":"script-paragraph",)"
    R"("scriptType":"action","children":[{"type":"text","text":"She waits."}]}]}})";

std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool isCharacterDevice(const fs::path& path) {
  struct stat st;
  // lstat looks at the entry itself, so a symbolic link put in place of the device would not pass.
  return ::lstat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

class CommandOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    // Test name and process id keep parallel runs apart; the document lies outside out/, so that
    // the folder listing shows just what a command or test put there.
    dir_ = fs::temp_directory_path() /
           ("penlore-output-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
            "-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "out");
    std::ofstream(dir_ / "doc.json", std::ios::binary) << kDocument;
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path out(const std::string& name) const { return dir_ / "out" / name; }
  std::string doc() const { return (dir_ / "doc.json").string(); }
  // The names in the output folder, so that a temporary file left behind shows.
  std::vector<std::string> outputFolder() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_ / "out")) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // A character device like /dev/full (1, 7) or /dev/null (1, 3). As root it is made in the
  // test folder, so that a program renaming over its output replaces this node, never the
  // system's own device.
  fs::path device(const char* name, unsigned minor) const {
    // Without root, mknod of a device is normally refused, so the system's device is used; such a
    // user cannot normally rename over entries in /dev.
    if (::geteuid() != 0) return fs::path("/dev") / name;
    const fs::path node = out(name);
    // An empty path reports the failure, and the tests assert on it before use.
    if (::mknod(node.c_str(), S_IFCHR | 0666, makedev(1, minor)) != 0) return {};
    return node;
  }
  fs::path dir_;
};

// Each case names a target that cannot take the output, and checks three things: exit code 1, a
// reason on standard error and a target that is still what it was. Folders, socket and device are
// made first because the cases refer to them.
TEST_F(CommandOutput, FailedWritesExitNonZeroAndWhatIsNotAFileIsKept) {
  const fs::path device = this->device("full", 7);
  ASSERT_FALSE(device.empty()) << "cannot make a device node in " << dir_;
  fs::create_directory(out("folder"));
  fs::create_directory(out("folder.fountain"));
  const fs::path socketPath = out("socket");
  int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
  // bind() is what creates the socket entry in the folder.
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

  const auto unchanged = [] { return true; };  // standard output: nothing to look at afterwards
  struct Case {
    const char* name;
    std::vector<std::string> args;
    // An empty setup leaves standard output on a pipe, so the failure has to come from the path
    // among the arguments.
    OutputSetup setup;
    std::string message;                    // part of the error line
    // Run after the command, so it sees the target as the command left it.
    std::function<bool()> targetKept;       // the target is still what it was
  } cases[] = {
      {"fountain to a full standard output", {"export-fountain", doc()}, {"/dev/full"}, "No space left on device",
       unchanged},
      {"stored document to a full standard output", {"page-starts", doc()}, {"/dev/full"}, "No space left on device",
       unchanged},
      {"help to a full standard output", {"--help"}, {"/dev/full"}, "No space left on device", unchanged},
      {"pdf onto a full device", {"export-pdf", doc(), device.string()}, {}, "No space left on device",
       [&] { return isCharacterDevice(device); }},
      {"pdf onto a folder", {"export-pdf", doc(), out("folder").string()}, {}, "Is a directory",
       [&] { return fs::is_directory(out("folder")) && fs::is_empty(out("folder")); }},
      {"fountain onto a folder", {"convert", doc(), out("folder.fountain").string()}, {}, "Is a directory",
       [&] { return fs::is_directory(out("folder.fountain")) && fs::is_empty(out("folder.fountain")); }},
      {"pdf onto a socket", {"export-pdf", doc(), socketPath.string()}, {}, "not a regular file",
       [&] { return fs::is_socket(socketPath); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = runCli(c.args, c.setup);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    // rfind from position 0 is a starts-with test: the error begins with the program's name.
    EXPECT_EQ(r.err.rfind("penlore-cli: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_TRUE(c.targetKept());
  }
  ::close(sock);
  std::vector<std::string> expected{"folder", "folder.fountain", "socket"};
  // As root the device node lies in this folder too. It goes in at index 2 to match the sorted
  // listing: folder, folder.fountain, full, socket.
  if (device.parent_path() == dir_ / "out") expected.insert(expected.begin() + 2, "full");
  EXPECT_EQ(outputFolder(), expected) << "no temporary file is left behind";
}

TEST_F(CommandOutput, FilesAreReplacedWholeThroughLinksAndDevicesAreWrittenInPlace) {
  // The text printed on standard output serves as the reference for the files, so it must not be
  // empty, or empty files would match.
  const auto expected = runCli({"export-fountain", doc()});
  ASSERT_EQ(expected.exitCode, 0) << expected.err;
  ASSERT_FALSE(expected.out.empty());

  // At 10000 bytes the old file is longer than the new text, so any tail left over would break the
  // comparison.
  std::ofstream(out("old.fountain"), std::ios::binary) << std::string(10000, 'x');
  fs::permissions(out("old.fountain"), fs::perms(0640));
  std::ofstream(out("target.fountain"), std::ios::binary) << "old";
  // The relative target is resolved from the link's own folder, out/.
  fs::create_symlink("target.fountain", out("link.fountain"));

  struct Case {
    const char* name;
    fs::path path;      // the output named on the command line
    // Differs from path for the link alone, where the text must arrive in the target.
    fs::path contents;  // where the output is found afterwards
  } cases[] = {
      {"a new name", out("new.fountain"), out("new.fountain")},
      {"an existing longer file, replaced whole", out("old.fountain"), out("old.fountain")},
      {"a symbolic link to a file: the file changes, the link stays", out("link.fountain"), out("target.fountain")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = runCli({"convert", doc(), c.path.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(readAll(c.contents), expected.out);
  }
  EXPECT_TRUE(fs::is_symlink(out("link.fountain")));
  EXPECT_EQ(fs::status(out("old.fountain")).permissions(), fs::perms(0640)) << "a replaced file keeps its mode";
  // Checked before the null device is made, because as root that node would join the listing.
  EXPECT_EQ(outputFolder(),
            (std::vector<std::string>{"link.fountain", "new.fountain", "old.fountain", "target.fountain"}));

  // A device is written in place and stays a device.
  const fs::path null = device("null", 3);
  ASSERT_FALSE(null.empty());
  auto r = runCli({"export-pdf", doc(), null.string()});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(isCharacterDevice(null));
}

TEST_F(CommandOutput, AWriteCutShortLeavesTheOldFileAndNoTemporary) {
  std::ofstream(out("kept.pdf"), std::ios::binary) << "previous";
  // The 512-byte limit is too small for the PDF, so the write fails partway. It applies to files,
  // not pipes, so the error message still gets through.
  auto r = runCli({"export-pdf", doc(), out("kept.pdf").string()}, OutputSetup{{}, 512});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.err.find("File too large"), std::string::npos) << r.err;
  EXPECT_EQ(readAll(out("kept.pdf")), "previous");

  r = runCli({"export-pdf", doc(), out("fresh.pdf").string()}, OutputSetup{{}, 512});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  // fresh.pdf must not exist even in part, nor any temporary file; only the earlier one remains.
  EXPECT_EQ(outputFolder(), (std::vector<std::string>{"kept.pdf"}));
}

}  // namespace
}  // namespace penlore::cli
