/*
 * Tests read_xyz on files in a scratch directory. A name not ending in .xyz, or a file that cannot
 * be opened or read, is a fatal stop. An input with no added atom gives the error result, and
 * otherwise only well-formed atom lines after the two head lines become atoms. A capturing logger
 * records one Added or Failed message per judged line, which tells refused lines apart from lines
 * passed over.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "io/xyz.hpp"
#include "support.hpp"

namespace varnu::io {
namespace {

using testing::CapturingLogger;
using testing::os_error_detail;
using testing::ScratchDir;

// Logged at Info for an added atom line and at Warn for a refused one.
constexpr const char* ADDED = "Added line";
constexpr const char* FAILED = "Failed to add line";

// A failed read is recorded as a test failure and yields an empty XyzData, so the test goes on and
// fails its own comparisons.
XyzData read_ok(const std::filesystem::path& path) {
  auto result = read_xyz(path.string());
  if (!result.is_ok()) {
    ADD_FAILURE() << "read failed: " << result.error();
    return {};
  }
  return std::move(result).value();
}

TEST(XyzRead, SuffixIsCheckedBeforeOpening) {
  ScratchDir dir;
  // The suffix test is case-sensitive and comes before any file access: mol.XYZ exists yet is
  // refused, and missing.xyz.bak gives no not-found error.
  const auto upper = dir.write("mol.XYZ", "1\n\nC 0 0 0\n");
  EXPECT_FATAL(read_xyz(upper.string()),
               "Cannot read " + upper.string() + ". File must end with .xyz");
  EXPECT_FATAL(read_xyz("missing.xyz.bak"), "Cannot read missing.xyz.bak. File must end with .xyz");
  EXPECT_FATAL(read_xyz("xyz"), "Cannot read xyz. File must end with .xyz");
  EXPECT_FATAL(read_xyz(""), "Cannot read . File must end with .xyz");
}

TEST(XyzRead, OpenAndReadFailuresStopWithTheSystemError) {
  ScratchDir dir;
  const std::string not_found = "Failed to open file: " + os_error_detail("not found", ENOENT);
  EXPECT_FATAL(read_xyz((dir / "missing.xyz").string()), not_found);
  // A path of exactly ".xyz" passes the suffix test and is then opened.
  if (!std::filesystem::exists(".xyz")) {
    // Checked only when no such file exists in the working directory, since it would otherwise be
    // read.
    EXPECT_FATAL(read_xyz(".xyz"), not_found);
  }
  // A directory opens but cannot be read; that must neither hang nor pass as an empty file.
  std::filesystem::create_directory(dir / "folder.xyz");
  EXPECT_FATAL(read_xyz((dir / "folder.xyz").string()),
               "Failed to read file: " + os_error_detail("is a directory", EISDIR));
}

TEST(XyzRead, InputsWithoutAnAddedAtomGiveTheErrorResult) {
  ScratchDir dir;
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"empty", ""},
      {"head lines only", "3\ncomment\n"},
      {"atoms only in the head lines", "C 0 0 0\nH 1 0 0\n"},
      {"all atom lines fail", "2\n\nX 0 0 0\nC 0 0\n\n"},
  };
  for (const auto& [name, content] : cases) {
    SCOPED_TRACE(name);
    auto result = read_xyz(dir.write("case.xyz", content).string());
    ASSERT_FALSE(result.is_ok());
    EXPECT_EQ(result.error(), "Failed to find any coordinates");
  }
}

TEST(XyzRead, AtomLinesAreAddedWholeOrNotAtAll) {
  ScratchDir dir;
  // The two head lines are skipped whatever they hold: "not a count" is never checked, and the
  // atom in the second line is never read.
  const std::string content =
      "not a count\n"
      "C 9 9 9 the comment holds an atom\n"
      "C 0 0 0 and extra\n"
      "c 1 1 1\n"
      "C1 1 1 1\n"
      "C 1 1\n"
      "C 1,5 0 0\n"
      "C abc\n"
      "Cl 1.5 -2 3e1\n"
      " \t \n"
      "\n"
      "\r\n"
      "O 4 5 6";
  CapturingLogger logger;
  const XyzData data = read_ok(dir.write("mixed.xyz", content));
  // Trailing text after three numbers is allowed, so "C 0 0 0 and extra" is added along with Cl
  // and the unterminated O. A lower-case symbol, a digit in the symbol, two coordinates, a decimal
  // comma or a word are refused.
  EXPECT_EQ(data.atomic_numbers, (std::vector<std::uint64_t>{6, 17, 8}));
  EXPECT_EQ(data.coordinates, (Coordinates{{0, 0, 0}, {1.5, -2, 30}, {4, 5, 6}}));
  // Eleven lines follow the head lines but only nine messages appear: two of the three
  // blank-looking lines give none.
  std::vector<std::string> expected = {ADDED,  FAILED, FAILED, FAILED, FAILED,
                                       FAILED, ADDED,  FAILED, ADDED};
  EXPECT_EQ(logger.messages(), expected);
  for (const auto& record : logger.records) {
    EXPECT_EQ(record.target, "varnu::io::xyz");
    EXPECT_EQ(record.level,
              std::string(record.message) == ADDED ? log::Level::Info : log::Level::Warn);
  }
}

TEST(XyzRead, LineEndsAndSeparators) {
  ScratchDir dir;
  const Coordinates expected = {{1, 2, 3}, {-4, 5.5, 0.25}};
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"line feeds", "2\n\nN 1 2 3\nN -4 5.5 0.25\n"},
      {"carriage returns", "2\r\n\r\nN 1 2 3\r\nN -4 5.5 0.25\r\n"},
      {"no final line feed", "2\n\nN 1 2 3\nN -4 5.5 0.25"},
      {"tabs and runs", "2\n\n\tN\t\t1  2   3  \nN -4\t5.5 \t 0.25\t\n"},
      {"no-break and ideographic spaces",
       "2\n\nN\u00a01\u30002\u00a0\u00a03\nN\u2028-4\u20005.5\u205f0.25\n"},
      {"other white space", "2\n\nN\u00851\u16802\u200a3\u2029x\nN\u202f-4\v5.5\f0.25\r\r\n"},
  };
  for (const auto& [name, content] : cases) {
    SCOPED_TRACE(name);
    const XyzData data = read_ok(dir.write("case.xyz", content));
    // Unicode white space, the vertical tab and the form feed separate tokens like a space; the x
    // after the first atom's z is allowed trailing text.
    EXPECT_EQ(data.atomic_numbers, (std::vector<std::uint64_t>{7, 7}));
    EXPECT_EQ(data.coordinates, expected);
  }
}

TEST(XyzRead, NonWhiteSpaceCharactersStayInsideTokens) {
  ScratchDir dir;
  // U+200B (zero-width space) and U+180E are not White_Space: the token "1\u200b" is no number.
  CapturingLogger logger;
  const XyzData data =
      read_ok(dir.write("zw.xyz", "1\n\nC 1\u200b 2 3\nC 1\u180e2 3 4\nC 1 2 3\n"));
  EXPECT_EQ(data.coordinates, (Coordinates{{1, 2, 3}}));
  EXPECT_EQ(logger.count(FAILED), 2u);
}

TEST(XyzRead, InvalidUtf8LinesArePassedOverButCounted) {
  ScratchDir dir;
  CapturingLogger logger;
  // The invalid first line is still one of the two head lines, so "C 1 0 0" on line 3 is an atom.
  const std::string content = std::string("\xff\xfe\n") + "comment\n" + "C 1 0 0\n" +
                              "C 2 0 0 \xc0\xaf\n" +      // overlong form
                              "C 3 0 0 \xed\xa0\x80\n" +  // surrogate
                              "C 4 0 0 \xe2\x80\n" +      // cut short
                              "C 5 0 0 \xc3\xa9\n";       // é is fine as trailing text
  const XyzData data = read_ok(dir.write("utf8.xyz", content));
  // Invalid UTF-8 lines log nothing, unlike refused ones, while valid non-ASCII trailing text
  // leaves "C 5 0 0" acceptable.
  EXPECT_EQ(data.coordinates, (Coordinates{{1, 0, 0}, {5, 0, 0}}));
  EXPECT_EQ(logger.count(FAILED), 0u);
  EXPECT_EQ(logger.count(ADDED), 2u);
}

TEST(XyzRead, LinesAcrossBufferBoundariesAndHugeLines) {
  ScratchDir dir;
  std::string content = "many\n\n";
  Coordinates expected;
  for (int i = 0; i < 3000; ++i) {
    content += "H " + std::to_string(i) + ".25 -" + std::to_string(i) + " 1e-3\r\n";
    expected.push_back({i + 0.25, -static_cast<double>(i), 1e-3});
  }
  // 100000 bytes of extra text after the coordinates still leave one line and one atom.
  content += "He 1 2 3 " + std::string(100000, 'x') + "\n";
  expected.push_back({1, 2, 3});
  content += "He 0." + std::string(30000, '0') + "1 2 3\n";  // no number ends with the buffer
  // Thirty thousand zeros and then 1 after the point make 1e-30001, which comes out as 0.0 and is
  // still added.
  expected.push_back({0.0, 2, 3});
  const XyzData data = read_ok(dir.write("big.xyz", content));
  ASSERT_EQ(data.coordinates.size(), expected.size());
  EXPECT_EQ(data.coordinates, expected);
}

}  // namespace
}  // namespace varnu::io
