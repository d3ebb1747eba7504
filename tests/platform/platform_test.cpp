/*
 * Tests the platform helpers: SipHash-2-4 against known vectors, and SipHash-1-3 word writes
 * against the same bytes. It also covers the hash-key sequence, checked indexing, FatalStop and
 * the source locations it records, and path_in_tree trimming. The rest checks the stderr report of
 * a stop, run_to_exit_status turning every escaping exception into FATAL_STATUS, and the logging
 * macros. Several tests touch process-wide state: seed_hash_keys sets the key sequence, logging
 * depends on whichever logger is installed, and stderr capture must wrap each report.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/index.hpp"
#include "platform/keyed.hpp"
#include "platform/siphash.hpp"
#include "support.hpp"

namespace varnu::platform {
namespace {

// The message is the bytes 0, 1, ..., length-1. For example, length 3 hashes {0, 1, 2}.
std::uint64_t siphash24_of_first_bytes(std::size_t length) {
  std::vector<std::uint8_t> message(length);
  for (std::size_t n = 0; n < length; ++n) message[n] = static_cast<std::uint8_t>(n);
  // Key bytes 00..0f read little-endian.
  SipHasher24 hasher(0x0706050403020100ULL, 0x0f0e0d0c0b0a0908ULL);
  hasher.write(message);
  return hasher.finish();
}

TEST(SipHash, MatchesPublishedSipHash24Vectors) {
  const std::pair<std::size_t, std::uint64_t> vectors[] = {
      {0, 0x726fdb47dd0e0e31ULL},  {1, 0x74f839c593dc67fdULL},  {2, 0x0d6c8009d9a94f5aULL},
      {3, 0x85676696d7fb7e2dULL},  {7, 0xab0200f58b01d137ULL},  {8, 0x93f5f5799a932462ULL},
      {15, 0xa129ca6149be45e5ULL}, {63, 0x958a324ceb064572ULL},
  };
  // Lengths cover the empty message, tails shorter than a word, exactly one word, and messages
  // spanning several words, so both the tail and the full-word paths are hashed.
  for (auto [length, expected] : vectors) {
    EXPECT_EQ(siphash24_of_first_bytes(length), expected) << "length " << length;
  }
}

TEST(SipHash, WordWritesEqualByteWrites) {
  SipHasher13 words(1, 2);
  // write_u64 must hash the word's little-endian bytes, which is why `raw` lists 0x88 first for
  // 0x1122334455667788.
  words.write_u64(3);
  words.write_u64(0x1122334455667788ULL);
  SipHasher13 bytes(1, 2);
  const std::uint8_t raw[] = {3,    0,    0,    0,    0,    0,    0,    0,
                              0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11};
  bytes.write(raw);
  EXPECT_EQ(words.finish(), bytes.finish());
  // A word written after an unaligned byte goes through the byte path and still agrees.
  SipHasher13 mixed(1, 2);
  // Splitting the first word's bytes as 1 then 7 makes the hasher hold the lone byte and complete
  // the word from the next write.
  mixed.write(std::span<const std::uint8_t>(raw, 1));
  mixed.write(std::span<const std::uint8_t>(raw + 1, 7));
  mixed.write_u64(0x1122334455667788ULL);
  EXPECT_EQ(mixed.finish(), words.finish());
}

TEST(HashKeys, EachSetTakesTheCurrentPairAndAdvancesTheFirstKey) {
  // Starting k0 at the maximum shows that advancing wraps to 0, while k1 stays unchanged between
  // sets.
  seed_hash_keys({~std::uint64_t{0}, 42});
  HashKeys a = next_hash_keys();
  HashKeys b = next_hash_keys();
  EXPECT_EQ(a.k0, ~std::uint64_t{0});
  EXPECT_EQ(a.k1, 42u);
  EXPECT_EQ(b.k0, 0u);  // wraps
  EXPECT_EQ(b.k1, 42u);
}

TEST(CheckedIndex, StopsWithLengthAndIndex) {
  std::vector<int> list{1, 2, 3};
  EXPECT_EQ(at(list, 2), 3);
  // Index 3 equals the length, one past the last element, and the message names both numbers.
  EXPECT_FATAL(at(list, 3), "index out of bounds: the len is 3 but the index is 3");
}

TEST(FatalStop, CarriesMessageAndLocation) {
  try {
    fatal("boom");
    // Reached only if fatal returned instead of throwing.
    FAIL();
  } catch (const FatalStop& stop) {
    EXPECT_EQ(stop.message(), "boom");
    EXPECT_STREQ(stop.location().file_name(), __FILE__);
    EXPECT_GT(stop.location().line(), 0u);
  }
}

TEST(SourceLocation, KeepsTheCompilersNameOfTheFile) {
  // Being constexpr shows current() works at compile time, and the line check two lines down
  // subtracts 2 to point back here.
  constexpr SourceLocation here = SourceLocation::current();
  EXPECT_STREQ(here.file_name(), __FILE__);
  EXPECT_EQ(here.line(), static_cast<unsigned>(__LINE__ - 2));
  EXPECT_GT(here.column(), 0u);
  // Named from the root of the source tree, whatever path and prefix maps the build used.
  EXPECT_EQ(path_in_tree(here.file_name()), "tests/platform/platform_test.cpp");
}

TEST(SourceLocation, PathInTreeCutsTheRootAsTheBuildSpellsIt) {
  struct Case {
    const char* what;
    std::string_view file;
    std::string_view root;
    std::string_view path;
  };
  // The root is cut when the name starts with it. Otherwise the name is cut from its last
  // component equal to src or tests, and returned whole when there is none. Matches within a
  // component, as in mysrc, do not count.
  const Case cases[] = {
      {"absolute root", "/home/me/varnu/src/io/xyz.cpp", "/home/me/varnu/", "src/io/xyz.cpp"},
      {"a packager's map", "/usr/src/debug/varnu/src/io/xyz.cpp", "/usr/src/debug/varnu/",
       "src/io/xyz.cpp"},
      {"Debian's map of the tree to .", "./src/io/xyz.cpp", "./", "src/io/xyz.cpp"},
      {"relative root", "src/io/xyz.cpp", "", "src/io/xyz.cpp"},
      {"a root that contains src/", "/home/me/src/varnu/tests/io/xyz_test.cpp",
       "/home/me/src/varnu/", "tests/io/xyz_test.cpp"},
      {"neither src nor tests, under such a root", "/home/me/src/varnu/fuzz/xyz_to_opt.cpp",
       "/home/me/src/varnu/", "fuzz/xyz_to_opt.cpp"},
      // Spelt otherwise than the root: from the last component src or tests.
      {"through a symbolic link", "/work/varnu/src/io/xyz.cpp", "/tmp/varnu-link/",
       "src/io/xyz.cpp"},
      {"otherwise, src/ twice", "/home/me/src/varnu/src/io/xyz.cpp", "/tmp/varnu-link/",
       "src/io/xyz.cpp"},
      {"otherwise, tests/ after src/", "/home/me/src/varnu/tests/io/xyz_test.cpp", "./",
       "tests/io/xyz_test.cpp"},
      {"absolute under a relative root", "/home/me/varnu/src/io/xyz.cpp", "", "src/io/xyz.cpp"},
      {"src only inside a component", "/home/me/mysrc/varnu/io/xyz.cpp", "/tmp/",
       "/home/me/mysrc/varnu/io/xyz.cpp"},
      {"outside the tree", "/usr/include/c++/12/vector", "/home/me/varnu/",
       "/usr/include/c++/12/vector"},
      {"climbing out of a relative root", "../elsewhere/main.cpp", "", "../elsewhere/main.cpp"},
      {"empty name", "", "/home/me/varnu/", ""},
      {"empty name and root", "", "", ""},
  };
  for (const Case& c : cases) {
    const std::string_view path = path_in_tree(c.file, c.root);
    EXPECT_EQ(path, c.path) << c.what;
    // A part of the name itself, which stays valid as long as the name does.
    EXPECT_EQ(path.data() + path.size(), c.file.data() + c.file.size()) << c.what;
  }
}

TEST(SourceLocation, StopsNameTheirCallNotTheDeclaration) {
  const std::vector<int> list{1, 2, 3};
  // Each lambda is paired with its own line, so the stop must record the line where fatal or at is
  // called, not a line inside their own code.
  const std::pair<std::function<void()>, unsigned> calls[] = {
      {[] { fatal("boom"); }, __LINE__},
      {[&] { at(list, 3); }, __LINE__},
  };
  for (const auto& [call, line] : calls) {
    try {
      call();
      // Runs only if the call returned without a stop.
      ADD_FAILURE() << "no stop from line " << line;
    } catch (const FatalStop& stop) {
      EXPECT_EQ(path_in_tree(stop.location().file_name()), "tests/platform/platform_test.cpp");
      EXPECT_EQ(stop.location().line(), line);
    }
  }
}

TEST(FatalStop, ReportIsOneLineThenTheHintOnlyOnce) {
  // The location is taken here, so the expected line and column are those of this statement.
  const FatalStop stop("Failed to find any coordinates", SourceLocation::current());
  const std::string expected = "thread 'main' stopped at tests/platform/platform_test.cpp:" +
                               std::to_string(stop.location().line()) + ":" +
                               std::to_string(stop.location().column()) +
                               ": Failed to find any coordinates";
  ::testing::internal::CaptureStderr();
  report_fatal(stop);
  // The second report must not repeat the hint, so read[2] is the plain report again.
  report_fatal(stop);
  // Written piece by piece when nothing can be allocated, the report reads the same.
  report_fatal_unformatted(stop.what(), stop.location());
  const std::string text = ::testing::internal::GetCapturedStderr();
  // Three reports, one hint after the first, which names the platform's debugger.
  std::istringstream lines(text);
  std::vector<std::string> read;
  for (std::string line; std::getline(lines, line);) read.push_back(line);
  // Four lines: three reports plus the single hint after the first one.
  ASSERT_EQ(read.size(), 4u) << text;
  EXPECT_EQ(read[0], expected);
  EXPECT_EQ(read[2], expected);
  EXPECT_EQ(read[3], expected);
#if defined(__APPLE__)
  const std::string debugger = "lldb";
#else
  const std::string debugger = "gdb";
#endif
  EXPECT_TRUE(read[1].starts_with("note: for a call-stack listing, run the same command under " +
                                  debugger + " (" + debugger + " "))
      << read[1];
}

TEST(FatalStop, EveryExceptionLeavingTheProgramIsAReportedStop) {
  struct Case {
    std::string label;
    std::function<void()> body;
    std::string message;
  };
  // what() of a system_error combines this text with the code's own message, and the case compares
  // against it whole.
  const std::system_error no_entropy(std::make_error_code(std::errc::function_not_supported),
                                     "random_device could not be read");
  // The standard library words its own errors: "vector::reserve" in one, "vector" in another.
  const auto reserve_too_much = [] {
    std::vector<int> list;
    list.reserve(list.max_size() + 1);
  };
  // The wording is taken from the library at run time; if nothing is thrown the placeholder text
  // makes that case fail visibly.
  std::string too_long = "no length_error thrown";
  try {
    reserve_too_much();
  } catch (const std::length_error& error) {
    too_long = error.what();
  }
  // A FatalStop keeps its message. bad_alloc, an empty message and a non-exception throw each map
  // to a fixed text, while length and system errors pass their what() through.
  const std::vector<Case> cases = {
      {"a fatal stop", [] { fatal("Failed to find any coordinates"); },
       "Failed to find any coordinates"},
      {"memory exhausted", [] { throw std::bad_alloc(); }, "Ran out of memory"},
      {"a length error", reserve_too_much, too_long},
      {"a system error", [&] { throw no_entropy; }, no_entropy.what()},
      {"an exception without a message", [] { throw std::runtime_error(""); },
       "An exception without a message stopped the run"},
      {"not an exception class", [] { throw 42; }, "An unknown exception stopped the run"},
  };
  for (const Case& c : cases) {
    ::testing::internal::CaptureStderr();
    const int status = run_to_exit_status(c.body);
    const std::string text = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, FATAL_STATUS) << c.label;
    // The same report as every fatal stop: the stop's line, then at most the hint.
    std::istringstream lines(text);
    std::string first;
    std::getline(lines, first);
    // rfind at position 0 returning 0 is a starts-with test.
    EXPECT_EQ(first.rfind("thread 'main' stopped at ", 0), 0u) << c.label << ": " << first;
    // Even exceptions thrown without a FatalStop are reported with a place in this file.
    EXPECT_NE(first.find("platform_test.cpp:"), std::string::npos) << c.label << ": " << first;
    EXPECT_TRUE(first.ends_with(": " + c.message)) << c.label << ": " << first;
    // Any line after the first must be a note, so at most the hint follows the report.
    for (std::string line; std::getline(lines, line);) {
      EXPECT_EQ(line.rfind("note: ", 0), 0u) << c.label << ": " << text;
    }
  }
  ::testing::internal::CaptureStderr();
  // A body that returns normally gives status 0 and writes nothing to stderr.
  EXPECT_EQ(run_to_exit_status([] {}), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(Logging, FormatsOnlyForALoggerAndNamesTheFileFromTheRoot) {
  int formatted = 0;
  auto side_effect = [&] { return ++formatted; };
  // Without an installed logger the macro must not evaluate its arguments, so side_effect never
  // runs and the count stays 0.
  VARNU_WARN("varnu::atoms", "value {}", side_effect());
  EXPECT_EQ(formatted, 0);
  {
    varnu::testing::CapturingLogger logger;
    // With the capturing logger at Info, the argument runs exactly once, giving "value 1", and the
    // record keeps this line.
    VARNU_INFO("varnu::atoms", "value {}", side_effect());
    const unsigned line = __LINE__ - 1;
    ASSERT_EQ(logger.records.size(), 1u);
    EXPECT_EQ(logger.records[0].message, "value 1");
    EXPECT_EQ(logger.records[0].target, "varnu::atoms");
    // The file is named from the source-tree root, through the same trimming path_in_tree does.
    EXPECT_EQ(logger.records[0].file, "tests/platform/platform_test.cpp");
    EXPECT_EQ(logger.records[0].line, line);
  }
}

}  // namespace
}  // namespace varnu::platform
