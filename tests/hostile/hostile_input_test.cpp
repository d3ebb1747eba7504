// The built varnu against hostile files and environments: every case ends in status 0 with the
// right opt.xyz, or in a fatal stop with its message and status 101; never in a crash, a hang or
// a wrong success.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "facilities.hpp"
#include "lost_results.hpp"
#include "run_varnu.hpp"
#include "support.hpp"
#include "unprivileged.hpp"

namespace varnu {
namespace {

namespace fs = std::filesystem;
using testing::Environment;
using testing::expect_same_atoms;
using testing::os_error_detail;
using testing::os_error_text;
using testing::Outcome;
using testing::parse_written;
using testing::read_file;
using testing::run_varnu;
using testing::ScratchDir;
using testing::Stream;
using testing::WrittenAtom;

const std::string WATER_ATOMS =
    "O 0.0 0.0 0.1173\n"
    "H 0.0 0.7572 -0.4692\n"
    "H 0.0 -0.7572 -0.4692\n";
const std::string WATER = "3\nwater\n" + WATER_ATOMS;

const std::string STOP_REPORT = "thread 'main' stopped at ";

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

std::string example(const std::string& name) {
  return std::string(VARNU_SOURCE_DIR) + "/examples/" + name + ".xyz";
}

// Runs the file in a fresh directory and expects a successful run; returns the written atoms.
std::vector<WrittenAtom> optimise_file(const std::string& content, const std::string& label,
                                       const std::vector<std::string>& options = {}) {
  ScratchDir dir;
  dir.write("in.xyz", content);
  std::vector<std::string> arguments = options;
  arguments.push_back("in.xyz");
  const Outcome o = run_varnu(dir.path(), arguments);
  EXPECT_EQ(o.status, 0) << label << "\n" << o.err;
  EXPECT_EQ(o.out, "") << label;
  EXPECT_EQ(o.err, "") << label;
  return parse_written(read_file(dir / "opt.xyz"));
}

// A fatal stop: status 101, nothing on standard output, the report with the message on standard
// error.
void expect_stop(const Outcome& o, const std::string& message, const std::string& label) {
  EXPECT_EQ(o.status, 101) << label << "\n" << o.err;
  EXPECT_EQ(o.out, "") << label;
  EXPECT_TRUE(contains(o.err, STOP_REPORT)) << label << "\n" << o.err;
  EXPECT_TRUE(contains(o.err, message)) << label << " lacks [" << message << "]\n" << o.err;
}

// Deterministic noise, so that a failing case can be rebuilt.
std::string noise(std::size_t size, std::uint64_t seed) {
  std::string out(size, '\0');
  for (char& c : out) {
    seed = seed * 6364136223846793005u + 1442695040888963407u;
    c = static_cast<char>(seed >> 56);
  }
  return out;
}

TEST(HostileInput, NulBytesAndInvalidUtf8AreLinesLikeAnyOther) {
  using namespace std::string_literals;
  // Broken head lines, broken atom lines between the good ones, and a broken last line without a
  // line feed: only the three clean atom lines count.
  const std::string hostile =
      "\xff\xfe\x00 3\n"s
      "\x00\x00\x00\n"s
      "O 0.0 0.0 0.1173\n"
      "O\x00 9 9 9\n"s      // NUL glued to the symbol
      "N 9 9\x00 9\n"s      // NUL inside a number
      "\x00 C 9 9 9\n"s     // NUL before the symbol is no white space
      "C 9 9 9 \xc0\xaf\n"  // overlong encoding after the coordinates
      "H 0.0 0.7572 -0.4692\n"
      "C 9 9 9\xed\xa0\x80\n"       // a surrogate
      "\xf4\x90\x80\x80 C 9 9 9\n"  // above U+10FFFF
      "C\xe2\x80 9 9 9\n"           // a truncated sequence
      "H 0.0 -0.7572 -0.4692\n"
      "C 9 9 9 \x80";
  const auto clean = optimise_file(WATER, "clean");
  const auto got = optimise_file(hostile, "hostile");
  expect_same_atoms(got, clean, "hostile water");
}

TEST(HostileInput, InputsWithoutAnyAtomLineStop) {
  using namespace std::string_literals;
  std::string only_broken = "3\n\n";
  for (const std::string& line : {"O\x00 0 0 0"s, "\xff O 0 0 0"s, "O 0 0 0\xc3"s, "\x00\x00"s}) {
    for (int n = 0; n < 100; ++n) only_broken += line + "\n";
  }
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"only broken lines", only_broken},
      {"a megabyte of noise", noise(1 << 20, 7)},
      {"noise with line feeds",
       [] {
         std::string s = noise(1 << 18, 11);
         for (std::size_t n = 0; n < s.size(); n += 37) s[n] = '\n';
         return s;
       }()},
      {"NUL bytes only", std::string(100000, '\0')},
  };
  for (const auto& [label, content] : cases) {
    ScratchDir dir;
    dir.write("in.xyz", content);
    dir.write("opt.xyz", "old\n");
    const Outcome o = run_varnu(dir.path(), {"in.xyz"});
    expect_stop(o, "Failed to find any coordinates", label);
    EXPECT_EQ(read_file(dir / "opt.xyz"), "old\n") << label;
  }
}

TEST(HostileInput, FiftyMegabyteLineIsReadAsOneLine) {
  // Were the line cut at a buffer boundary, a piece starting at one of the repeated "C 4 5 6"
  // would become an atom of its own.
  std::string huge = "C 1 2 3";
  huge.reserve(50u << 20);
  while (huge.size() < (50u << 20)) huge += " C 4 5 6";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"as the last line, without line feed", "1\n\n" + huge},
      {"as the atom count line", huge + "\n\nC 1 2 3\n"},
  };
  for (const auto& [label, content] : cases) {
    ScratchDir dir;
    dir.write("in.xyz", content);
    const Outcome o = run_varnu(dir.path(), {"in.xyz"});
    EXPECT_EQ(o.status, 0) << label << "\n" << o.err;
    EXPECT_EQ(o.err, "") << label;
    EXPECT_EQ(read_file(dir / "opt.xyz"), "1\n\nC     1.000000   2.000000   3.000000\n") << label;
  }
}

TEST(HostileInput, MillionBlankLines) {
  // The first two blank lines are the head lines; every other blank line, with or without a
  // carriage return, is passed over.
  std::string content;
  content.reserve(3u << 20);
  for (int n = 0; n < 500000; ++n) content += "\n";
  std::istringstream atoms(WATER_ATOMS);
  for (std::string line; std::getline(atoms, line);) {
    content += line + "\r\n";
    for (int n = 0; n < 250000; ++n) content += "\r\n";
  }
  const auto clean = optimise_file(WATER, "clean");
  expect_same_atoms(optimise_file(content, "blank lines"), clean, "blank lines");
}

TEST(HostileInput, ExtremeNumbersOnALoneAtom) {
  // A lone atom has no terms: the optimiser stops at once. Finite values are written as they were
  // parsed; a value that is not finite stops the run, and the report shows what was parsed.
  const std::string max_double =
      "179769313486231570814527423731704356798070567525844996598917476803157260780028538760589558"
      "632766878171540458953514382464234321326889464182768467546703537516986049910576551282076245"
      "490090389328944075868508455133942304583236903222948165808559332123348274797826204144723168"
      "738177180919299881250404026184124858368.000000";
  struct Case {
    std::string coordinates;
    std::string written;  // the atom line of opt.xyz, or the point in the stop report
  };
  const std::vector<Case> cases = {
      {"1e400 -1e400 4.9e-324", "(inf, -inf, 0.0000)"},
      {"-0 -0.0 -1e-400", "C    -0.000000  -0.000000  -0.000000"},
      {"-nan +Infinity 2.2250738585072014e-308", "(NaN, inf, 0.0000)"},
      {"-4.9e-324 1e-320 -2.2250738585072011e-308", "C    -0.000000   0.000000  -0.000000"},
      // Exponents far beyond any integer type.
      {"1e99999999999999999999 0e99999999999999999999 -1e-99999999999999999999",
       "(inf, 0.0000, -0.0000)"},
      // Long numerals: 500 zeros after the point, then an exponent that makes them 0.1.
      {"0." + std::string(500, '0') + "1e500 1" + std::string(400, '0') + " -" +
           std::string(400, '0') + "1.5",
       "(0.1000, inf, -1.5000)"},
      {std::string(5000, '9') + " -." + std::string(5000, '0') + "1 1e-2147483649",
       "(inf, -0.0000, 0.0000)"},
      // Just below and just above half-way between the largest double and 2^1024.
      {"1.7976931348623158e308 -1000 1.7976931348623159e308", "(1.7977e+308, -1000.0000, inf)"},
      {"1.7976931348623158e308 -1000 -1.7976931348623158e308",
       "C  " + max_double + " -1000.000000 -" + max_double},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.write("in.xyz", "1\n\nC " + c.coordinates + "\n");
    const Outcome o = run_varnu(dir.path(), {"in.xyz"});
    if (c.written.front() == '(') {
      expect_stop(o, "Atom 1 has a coordinate that is not finite " + c.written, c.coordinates);
      EXPECT_FALSE(fs::exists(dir / "opt.xyz")) << c.coordinates;
    } else {
      EXPECT_EQ(o.status, 0) << c.coordinates << "\n" << o.err;
      EXPECT_EQ(read_file(dir / "opt.xyz"), "1\n\n" + c.written + "\n") << c.coordinates;
    }
  }
}

TEST(HostileInput, DenormalsAndMinusZeroOffThePlaneChangeNothingInIt) {
  // Water lies in the yz plane. Denormal or signed-zero x values square to zero in every
  // distance, so y and z come out as without them and x stays within a denormal of zero.
  const std::string tiny =
      "3\n\n"
      "O 4.9e-324 0.0 0.1173\n"
      "H -0 0.7572 -0.4692\n"
      "H -2.2250738585072014e-308 -0.7572 -0.4692\n";
  for (const std::string forcefield : {"UFF", "RB"}) {
    const auto clean = optimise_file(WATER, "clean " + forcefield, {"-f", forcefield});
    const auto got = optimise_file(tiny, "denormals " + forcefield, {"-f", forcefield});
    expect_same_atoms(got, clean, "denormals " + forcefield);
  }
}

TEST(HostileInput, NanAndInfinityOnBondedAtomsStopTheRun) {
  // One bad coordinate on the first carbon of ethanol would spread through the pair terms to
  // every atom; the run is refused before the descent and names the carbon.
  const std::string ethanol = read_file(example("ethanol"));
  const std::size_t at = ethanol.find("1.187900");
  ASSERT_NE(at, std::string::npos);
  struct Bad {
    std::string text;
    std::string shown;
  };
  for (const Bad& bad : {Bad{"nan", "NaN"}, Bad{"NaN", "NaN"}, Bad{"-inf", "-inf"},
                         Bad{"INFINITY", "inf"}, Bad{"1e400", "inf"}}) {
    for (const std::string forcefield : {"UFF", "RB"}) {
      const std::string label = bad.text + " " + forcefield;
      std::string content = ethanol;
      content.replace(at, 8, bad.text);
      ScratchDir dir;
      dir.write("in.xyz", content);
      const Outcome o = run_varnu(dir.path(), {"-f", forcefield, "in.xyz"});
      expect_stop(o,
                  "Atom 1 has a coordinate that is not finite (" + bad.shown +
                      ", -0.3829, 0.0000); the result would not be a number",
                  label);
      EXPECT_FALSE(fs::exists(dir / "opt.xyz")) << label;
    }
  }
}

TEST(HostileInput, LostResultsStopAndLeaveOptXyzAsItWas) {
  for (const testing::LostResult& c : testing::lost_results()) {
    ScratchDir dir;
    dir.write("in.xyz", c.content);
    const std::string before = "3\n\nO 1 2 3\nan earlier result, byte for byte\r\n";
    dir.write("opt.xyz", before);
    const Outcome o = run_varnu(dir.path(), {"-f", c.forcefield, "in.xyz"});
    EXPECT_EQ(o.status, 101) << c.label << "\n" << o.err;
    EXPECT_EQ(o.out, "") << c.label;
    // The usual report: the stop's place and message, then the hint line.
    const std::size_t end = o.err.find('\n');
    ASSERT_NE(end, std::string::npos) << c.label << "\n" << o.err;
    EXPECT_THAT(
        o.err.substr(0, end),
        ::testing::MatchesRegex("thread 'main' stopped at src/opt/sd\\.cpp:[0-9]+:[0-9]+: .*"))
        << c.label;
    EXPECT_EQ(o.err.substr(0, end).substr(o.err.find(": ") + 2), c.message) << c.label;
    EXPECT_THAT(o.err.substr(end + 1), ::testing::StartsWith("note: ")) << c.label;
    EXPECT_EQ(read_file(dir / "opt.xyz"), before) << c.label;
  }
}

TEST(HostileInput, ThousandsOfAtomsOnOnePointAreRefused) {
  // Every distance is zero: bonds up to each atom's valence, all other pairs non-bonded, every
  // term NaN. The run is refused before the descent evaluates anything.
  const std::size_t count = testing::OPTIMISED ? 1000 : testing::SANITIZED ? 60 : 200;
  std::string content = std::to_string(count) + "\n\n";
  for (std::size_t n = 0; n < count; ++n) content += n % 3 != 0 ? "C 1.5 -2 3\n" : "H 1.5 -2 3\n";
  ScratchDir dir;
  dir.write("in.xyz", content);
  const Outcome o = run_varnu(dir.path(), {"in.xyz"});
  expect_stop(o,
              "Atoms 1 and 2 lie on the same point (1.5000, -2.0000, 3.0000); the result would not "
              "be a number",
              "one point");
  EXPECT_FALSE(fs::exists(dir / "opt.xyz"));
}

TEST(HostileInput, InputsThatCannotBeRead) {
  struct Case {
    std::string label;
    std::string path;
    std::string message;
    void (*prepare)(const ScratchDir&);
  };
  const std::vector<Case> cases = {
      {"a directory", "x.xyz", "Failed to read file: " + os_error_detail("is a directory", EISDIR),
       [](const ScratchDir& d) { fs::create_directory(d / "x.xyz"); }},
      {"a link to itself", "x.xyz",
       "Failed to open file: " + os_error_detail("filesystem loop", ELOOP),
       [](const ScratchDir& d) { fs::create_symlink("x.xyz", d / "x.xyz"); }},
      {"a dangling link", "x.xyz", "Failed to open file: " + os_error_detail("not found", ENOENT),
       [](const ScratchDir& d) { fs::create_symlink("missing/water", d / "x.xyz"); }},
      {"a link to an empty device", "x.xyz", "Failed to find any coordinates",
       [](const ScratchDir& d) { fs::create_symlink("/dev/null", d / "x.xyz"); }},
      {"a file name longer than any allowed", std::string(300, 'w') + ".xyz",
       "Failed to open file: " + os_error_detail("invalid filename", ENAMETOOLONG),
       [](const ScratchDir&) {}},
      {"a path through a file", "in.xyz/x.xyz",
       "Failed to open file: " + os_error_detail("not a directory", ENOTDIR),
       [](const ScratchDir& d) { d.write("in.xyz", WATER); }},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    c.prepare(dir);
    dir.write("opt.xyz", "old\n");
    const Outcome o = run_varnu(dir.path(), {c.path});
    expect_stop(o, c.message, c.label);
    EXPECT_EQ(read_file(dir / "opt.xyz"), "old\n") << c.label;
  }
}

TEST(HostileInput, OutputsThatCannotBeCreated) {
  struct Case {
    std::string label;
    std::string message;
    void (*prepare)(const ScratchDir&);
  };
  const std::vector<Case> cases = {
      {"a directory", "Couldn't create " + os_error_text(EISDIR),
       [](const ScratchDir& d) { fs::create_directory(d / "opt.xyz"); }},
      {"a dangling link into a missing directory", "Couldn't create " + os_error_text(ENOENT),
       [](const ScratchDir& d) { fs::create_symlink("missing/opt.xyz", d / "opt.xyz"); }},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.write("in.xyz", WATER);
    c.prepare(dir);
    const Outcome o = run_varnu(dir.path(), {"-f", "RB", "in.xyz"});
    expect_stop(o, c.message, c.label);
  }
}

TEST(HostileInput, OutputLinkedToAFullDeviceStops) {
  if (const std::string& missing = testing::full_device_missing(); !missing.empty()) {
    GTEST_SKIP() << missing;
  }
  ScratchDir dir;
  dir.write("in.xyz", WATER);
  fs::create_symlink("/dev/full", dir / "opt.xyz");
  const Outcome o = run_varnu(dir.path(), {"-f", "RB", "in.xyz"});
  expect_stop(o, "Failed to write line: " + os_error_detail("storage full", ENOSPC),
              "a link to a full device");
}

TEST(HostileInput, FilesWithoutPermissionForTheUser) {
  // Root passes every permission check, so as root the child runs as an ordinary account.
  const testing::Unprivileged& stage = testing::Unprivileged::get();
  if (!stage.unavailable().empty()) GTEST_SKIP() << stage.unavailable();
  const fs::perms readable = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  const fs::perms enterable =
      fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
  struct Case {
    std::string label;
    std::string input;
    std::string message;
    std::function<void(const ScratchDir&)> prepare;
    std::string left;  // opt.xyz afterwards, empty when there is none
  };
  const std::vector<Case> cases = {
      {"an input without read permission", "x.xyz",
       "Failed to open file: " + os_error_detail("permission denied", EACCES),
       [](const ScratchDir& d) {
         d.write("x.xyz", WATER);
         fs::permissions(d / "x.xyz", fs::perms::none);
       },
       "old\n"},
      {"an output without write permission", "in.xyz", "Couldn't create " + os_error_text(EACCES),
       [&](const ScratchDir& d) { fs::permissions(d / "opt.xyz", readable); }, "old\n"},
      {"a working folder without write permission", "in.xyz",
       "Couldn't create " + os_error_text(EACCES),
       [&](const ScratchDir& d) {
         fs::remove(d / "opt.xyz");
         fs::permissions(d.path(), readable | enterable);
       },
       ""},
  };
  for (const Case& c : cases) {
    ScratchDir dir(stage.base());
    fs::permissions(dir.path(), fs::perms::all);
    dir.write("in.xyz", WATER);
    fs::permissions(dir / "in.xyz", readable);
    dir.write("opt.xyz", "old\n");
    c.prepare(dir);
    const Outcome o = run_varnu(dir.path(), {"-f", "RB", c.input}, stage.environment());
    // Lets the test's own user clear the folder again.
    fs::permissions(dir.path(), fs::perms::all);
    ASSERT_NE(o.status, 127) << c.label << ": the child could not be started";
    expect_stop(o, c.message, c.label);
    EXPECT_EQ(fs::exists(dir / "opt.xyz") ? read_file(dir / "opt.xyz") : "", c.left) << c.label;
  }
}

TEST(HostileInput, WritesPastTheFileSizeLimitStop) {
  // A lone atom is written as read, in 40 bytes. Each limit lets through that many bytes: a
  // write that the limit cuts short is continued, and the next one fails. The report goes
  // through pipes, which no file-size limit applies to.
  const std::string written = "1\n\nC     1.000000   2.000000   3.000000\n";
  ASSERT_EQ(written.size(), 40u);
  for (const rlim_t limit : {0, 2, 20, 39, 40}) {
    const std::string label = "limit " + std::to_string(limit);
    ScratchDir dir;
    dir.write("in.xyz", "1\n\nC 1 2 3\n");
    dir.write("opt.xyz", std::string(100, 'x'));
    Environment env;
    env.out = Stream::Piped;
    env.err = Stream::Piped;
    env.file_size = limit;
    const Outcome o = run_varnu(dir.path(), {"in.xyz"}, env);
    if (limit < written.size()) {
      expect_stop(o, "Failed to write line: " + os_error_detail("file too large", EFBIG), label);
    } else {
      EXPECT_EQ(o.status, 0) << label << "\n" << o.err;
      EXPECT_EQ(o.err, "") << label;
    }
    EXPECT_EQ(read_file(dir / "opt.xyz"), written.substr(0, limit)) << label;
  }
}

// Runs cases of each outcome with both standard streams connected to `stream`: none of them may
// change its status for it.
void expect_statuses_unchanged(Stream stream, const std::string& how) {
  ScratchDir dir;
  dir.write("in.xyz", WATER);
  struct Case {
    std::vector<std::string> arguments;
    int status;
  };
  const std::vector<Case> cases = {
      {{"--help"}, 0},        {{"-h", "in.xyz"}, 0},        {{"-V"}, 0}, {{}, 2}, {{"--bogus"}, 2},
      {{"missing.xyz"}, 101}, {{"-f", "x", "in.xyz"}, 101},
  };
  for (const Case& c : cases) {
    Environment env;
    env.out = stream;
    env.err = stream;
    const Outcome o = run_varnu(dir.path(), c.arguments, env);
    const std::string label = (c.arguments.empty() ? "(none)" : c.arguments.front()) + " " + how;
    EXPECT_EQ(o.status, c.status) << label;
  }
  // Nothing above reached the optimisation.
  EXPECT_FALSE(fs::exists(dir / "opt.xyz"));
}

TEST(HostileInput, ClosedStandardStreamsChangeNoStatus) {
  expect_statuses_unchanged(Stream::Closed, "closed");
}

TEST(HostileInput, StandardStreamsOnAFullDeviceChangeNoStatus) {
  if (const std::string& missing = testing::full_device_missing(); !missing.empty()) {
    GTEST_SKIP() << missing;
  }
  expect_statuses_unchanged(Stream::Full, "full");
}

TEST(HostileInput, RunningOutOfMemoryIsAFatalStop) {
  if (testing::SANITIZED) GTEST_SKIP() << "the sanitizer's own reservations exceed any cap";
  if (const std::string& missing = testing::address_space_cap_missing(); !missing.empty()) {
    GTEST_SKIP() << missing;
  }
  // Two million atoms far apart: what a molecule holds per atom (its coordinates, elements and
  // atom records) takes more than the cap allows, long before any pair would be looked at.
  std::string many = "2000000\n\n";
  for (int n = 0; n < 2000000; ++n) many += "He " + std::to_string(n * 10) + " 0 0\n";
  struct Case {
    std::string label;
    void (*prepare)(const ScratchDir&, const std::string&);
  };
  const std::vector<Case> cases = {
      {"too many atoms", [](const ScratchDir& d, const std::string& m) { d.write("in.xyz", m); }},
      // One endless line of NUL bytes: the line being read is held whole.
      {"an endless line",
       [](const ScratchDir& d, const std::string&) {
         fs::create_symlink("/dev/zero", d / "in.xyz");
       }},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    c.prepare(dir, many);
    dir.write("opt.xyz", "old\n");
    Environment env;
    env.address_space = rlim_t{128} << 20;
    const Outcome o = run_varnu(dir.path(), {"in.xyz"}, env);
    expect_stop(o, "Ran out of memory while reading the molecule", c.label);
    EXPECT_FALSE(contains(o.err, "terminate")) << c.label << "\n" << o.err;
    EXPECT_EQ(read_file(dir / "opt.xyz"), "old\n") << c.label;
  }
}

}  // namespace
}  // namespace varnu
