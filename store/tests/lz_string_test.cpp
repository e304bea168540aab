/*
 * Checks the UTF-16 compressor against vectors that a Node script prints, then on its own. Each
 * output line holds a name and two hex fields, which fromHex turns back into code units, so lone
 * surrogates and control characters survive the pipe. The remaining tests need no Node: they
 * round-trip seeded random text, decode damaged or random streams, and hold decompression to a
 * size limit.
 */
#include "store/lz_string.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace penlore::store {
namespace {

// Four hex digits make one code unit, so "00410042" gives u"AB". A tail shorter than four digits
// is dropped, and a group that does not start with a hex digit makes stoul throw.
std::u16string fromHex(const std::string& hex) {
  std::u16string out;
  for (std::size_t i = 0; i + 4 <= hex.size(); i += 4)
    out.push_back(static_cast<char16_t>(std::stoul(hex.substr(i, 4), nullptr, 16)));
  return out;
}

struct Vector {
  std::string name;
  std::u16string input;
  std::u16string compressed;
};

// Runs the reference package under Node and reads its vectors.
std::vector<Vector> referenceVectors(std::string& problem) {
  std::string dir = std::string(PENLORE_SOURCE_DIR) + "/store/tests/node";
  std::string command = "cd '" + dir + "' && node lz_vectors.js";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) {
    problem = "cannot start node";
    return {};
  }
  std::string output;
  char buffer[65536];
  std::size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  // The output is read to its end before this call waits for the child; waiting first could block
  // both sides once the pipe is full.
  int status = pclose(pipe);
  if (status != 0) {
    problem = "node lz_vectors.js failed (run scripts/setup.sh to install store/tests/node)";
    return {};
  }
  std::vector<Vector> vectors;
  std::size_t pos = 0;
  while (pos < output.size()) {
    std::size_t end = output.find('\n', pos);
    if (end == std::string::npos) end = output.size();
    std::string line = output.substr(pos, end - pos);
    pos = end + 1;
    // With no tab, a is npos and a + 1 wraps to 0; the second search is then harmless and the next
    // line skips the row.
    std::size_t a = line.find('\t'), b = line.find('\t', a + 1);
    if (a == std::string::npos || b == std::string::npos) continue;
    vectors.push_back({line.substr(0, a), fromHex(line.substr(a + 1, b - a - 1)),
                       fromHex(line.substr(b + 1))});
  }
  return vectors;
}

TEST(LzString, MatchesReferencePackageInBothDirections) {
  std::string problem;
  std::vector<Vector> vectors = referenceVectors(problem);
  ASSERT_TRUE(problem.empty()) << problem;
  // Without a minimum count, a script that printed nothing would let the loop below pass without
  // comparing anything.
  ASSERT_GE(vectors.size(), 11u);
  for (const Vector& v : vectors) {
    SCOPED_TRACE(v.name);
    std::u16string ours = compressToUTF16(v.input);
    EXPECT_EQ(ours.size(), v.compressed.size());
    EXPECT_TRUE(ours == v.compressed);
    std::optional<std::u16string> back = decompressFromUTF16(v.compressed);
    ASSERT_TRUE(back.has_value());
    EXPECT_TRUE(*back == v.input);
  }
  bool sawLarge = false;
  for (const Vector& v : vectors) sawLarge |= v.input.size() > 500000;
  EXPECT_TRUE(sawLarge);
}

TEST(LzString, RoundTripsArbitraryCodeUnits) {
  // The fixed seed repeats the same texts on each run, so a reported round can be reproduced.
  std::mt19937 rng(7);
  for (int round = 0; round < 50; ++round) {
    std::size_t length = rng() % 2000;
    std::u16string text;
    // Small alphabets give long phrases; wide ones give 16-bit literals and lone surrogates.
    unsigned alphabet = round % 2 ? 4 : 65536;
    for (std::size_t i = 0; i < length; ++i) text.push_back(static_cast<char16_t>(rng() % alphabet));
    std::u16string packed = compressToUTF16(text);
    ASSERT_EQ(packed.back(), u' ');
    for (char16_t unit : packed) ASSERT_GE(unit, 32);
    auto back = decompressFromUTF16(packed);
    ASSERT_TRUE(back.has_value());
    ASSERT_TRUE(*back == text) << "round " << round;
  }
}

TEST(LzString, GarbageFailsCleanly) {
  // Empty input is refused; a stream whose first code is not a literal marker or the end is
  // refused; a truncated stream is refused.
  EXPECT_FALSE(decompressFromUTF16(u"").has_value());
  // Each unit carries 15 bits above an offset of 32. 0x6000 sets the top two, so the two-bit first
  // code reads 3, while 0 and 1 announce literals and 2 ends the stream.
  EXPECT_FALSE(decompressFromUTF16(std::u16string(1, char16_t(32 + 0x6000))).has_value());
  std::u16string packed = compressToUTF16(u"INT. KITCHEN - DAY. John enters the kitchen.");
  auto cut = decompressFromUTF16(std::u16string_view(packed).substr(0, packed.size() / 2));
  EXPECT_FALSE(cut.has_value() && *cut == u"INT. KITCHEN - DAY. John enters the kitchen.");

  std::mt19937 rng(11);
  for (int round = 0; round < 2000; ++round) {
    std::u16string junk;
    std::size_t length = 1 + rng() % 64;
    for (std::size_t i = 0; i < length; ++i) junk.push_back(static_cast<char16_t>(rng()));
    (void)decompressFromUTF16(junk, 1 << 16);
  }
}

TEST(LzString, RefusesExpansionBeyondLimit) {
  std::u16string runs(100000, u'a');
  std::u16string packed = compressToUTF16(runs);
  // In a run of one letter each phrase is one unit longer than the last, so about 447 phrases
  // cover 100000 units (447 * 448 / 2 = 100128).
  EXPECT_LT(packed.size(), 1000u);
  EXPECT_FALSE(decompressFromUTF16(packed, 50000).has_value());
  // The limit is inclusive: output of exactly 100000 units is still accepted.
  auto full = decompressFromUTF16(packed, 100000);
  ASSERT_TRUE(full.has_value());
  EXPECT_EQ(full->size(), 100000u);
}

}  // namespace
}  // namespace penlore::store
