// Runs the built varnu as a user would: each case in a fresh working directory, with standard
// output and standard error captured.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "run_varnu.hpp"
#include "support.hpp"

namespace varnu {
namespace {

namespace fs = std::filesystem;
using testing::Environment;
using testing::Outcome;
using testing::read_file;
using testing::run_varnu;
using testing::ScratchDir;
using testing::Stream;

// ABOUT and USAGE are matched as substrings of the captured text, so the wording and line breaks
// around them may change without failing any case.
const std::string ABOUT = "Molecular molecule optimization with forcefields";
const std::string USAGE = "Usage: varnu [OPTIONS] XYZ_FILENAME";

// Builds an absolute path into the source tree, so the input is found from any working directory;
// each case runs in a fresh scratch directory. For example, "water" gives VARNU_SOURCE_DIR +
// "/examples/water.xyz".
std::string example(const std::string& name) {
  return std::string(VARNU_SOURCE_DIR) + "/examples/" + name + ".xyz";
}

// This substring test is the only check used on captured output. An empty part always matches.
bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The file holds what the named example optimises to in the force field, as checked in under
// tests/expected/. Every example chosen there gives the same coordinates in every run.
void expect_optimised(const fs::path& written, const std::string& name,
                      const std::string& forcefield, const std::string& label) {
  // A failed ASSERT here returns from this helper only, so the calling loop still goes on to its
  // next case.
  ASSERT_TRUE(fs::is_regular_file(written)) << label;
  // The reference name joins the example and the force field; water with RB gives
  // tests/expected/water-RB.xyz.
  const fs::path expected =
      fs::path(VARNU_SOURCE_DIR) / "tests" / "expected" / (name + "-" + forcefield + ".xyz");
  ASSERT_TRUE(fs::is_regular_file(expected)) << expected;
  // Both files go through parse_written, so atoms are compared after parsing rather than as raw
  // text.
  testing::expect_same_atoms(testing::parse_written(read_file(written)),
                             testing::parse_written(read_file(expected)), label);
}

// With no arguments the run exits 2, writes nothing to standard output and creates no file in its
// working directory.
TEST(VarnuBinary, NoArgumentsIsAUsageError) {
  ScratchDir dir;
  Outcome o = run_varnu(dir.path(), {});
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.out, "");
  EXPECT_TRUE(contains(o.err, USAGE)) << o.err;
  EXPECT_TRUE(contains(o.err, "--help")) << o.err;
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

// Help wins over the rest of the line, even after a valid path or a complete -f RB. The label
// joins the first and last arguments, e.g. "-f --help".
TEST(VarnuBinary, HelpGoesToStandardOutput) {
  const std::vector<std::vector<std::string>> cases = {
      {"-h"}, {"--help"}, {example("water"), "-h"}, {"-f", "RB", "--help"}};
  for (const auto& arguments : cases) {
    ScratchDir dir;
    Outcome o = run_varnu(dir.path(), arguments);
    const std::string label = arguments.front() + " " + arguments.back();
    EXPECT_EQ(o.status, 0) << label;
    EXPECT_EQ(o.err, "") << label;
    // Each listed part must appear somewhere in the help text; "FORCEFIELD=UFF" matches the
    // default that the spelling test expects when no -f is given.
    for (const std::string& part : {std::string("varnu 0.1.1"), ABOUT, USAGE,
                                    std::string("XYZ_FILENAME"), std::string("FORCEFIELD=UFF")}) {
      EXPECT_TRUE(contains(o.out, part)) << label << " lacks " << part << "\n" << o.out;
    }
    // A help run never optimises, so the directory stays empty even when a valid input path is on
    // the line.
    EXPECT_TRUE(fs::is_empty(dir.path())) << label;
  }
}

TEST(VarnuBinary, VersionIsOneLineOnStandardOutput) {
  // The version text must be exactly one line with its newline and nothing more, on both
  // spellings.
  for (const std::string flag : {"-V", "--version"}) {
    ScratchDir dir;
    Outcome o = run_varnu(dir.path(), {flag});
    EXPECT_EQ(o.status, 0) << flag;
    EXPECT_EQ(o.out, "varnu 0.1.1\n") << flag;
    EXPECT_EQ(o.err, "") << flag;
  }
}

// Every case is rejected while the arguments are read: status 2, empty standard output, and
// standard error holding "error", the usage line and a pointer to --help.
TEST(VarnuBinary, UsageErrorsGoToStandardErrorWithStatusTwo) {
  const std::string water = example("water");
  const std::vector<std::vector<std::string>> cases = {
      {water, water},           // a second path
      {"--bogus", water},       // an unknown option
      {water, "-x"},            // an unknown short option
      {water, "-f"},            // -f without value
      {water, "--forcefield"},  // --forcefield without value
      {"mol\xff.xyz"},          // a path that is no UTF-8
      {water, "-f",
       "R\xc0\xaf"
       "B"},                          // an overlong encoding is no UTF-8 either
      {water, "-f", "\xed\xa0\x80"},  // nor is a surrogate
  };
  for (const auto& arguments : cases) {
    ScratchDir dir;
    Outcome o = run_varnu(dir.path(), arguments);
    const std::string label = arguments.back();
    EXPECT_EQ(o.status, 2) << label;
    EXPECT_EQ(o.out, "") << label;
    EXPECT_TRUE(contains(o.err, "error")) << label << "\n" << o.err;
    EXPECT_TRUE(contains(o.err, USAGE)) << label << "\n" << o.err;
    EXPECT_TRUE(contains(o.err, "--help")) << label << "\n" << o.err;
    // An empty directory shows that these rejections happen before any output file is created.
    EXPECT_TRUE(fs::is_empty(dir.path())) << label;
  }
}

// A broken stream must not change the exit status. Help and version still give 0 with standard
// output broken, and the usage error and the missing file keep 2 and 101 with standard error
// broken. All four runs share one directory.
TEST(VarnuBinary, ClosedPipeChangesNoStatus) {
  ScratchDir dir;
  EXPECT_EQ(run_varnu(dir.path(), {"--help"}, Environment{.out = Stream::Broken}).status, 0);
  EXPECT_EQ(run_varnu(dir.path(), {"--version"}, Environment{.out = Stream::Broken}).status, 0);
  EXPECT_EQ(run_varnu(dir.path(), {}, Environment{.err = Stream::Broken}).status, 2);
  EXPECT_EQ(run_varnu(dir.path(), {"missing.xyz"}, Environment{.err = Stream::Broken}).status, 101);
}

// The value may follow -f or --forcefield as the next argument, be attached to -f, or follow '='.
// It may come before or after the path, and with no option the field is UFF.
TEST(VarnuBinary, EverySpellingOfTheForceFieldOption) {
  const std::string water = example("water");
  struct Case {
    std::vector<std::string> arguments;
    std::string forcefield;
  };
  const std::vector<Case> cases = {
      {{"-f", "RB", water}, "RB"},
      {{water, "-f", "RB"}, "RB"},
      {{"-fRB", water}, "RB"},
      {{water, "-fRB"}, "RB"},
      {{"--forcefield", "RB", water}, "RB"},
      {{water, "--forcefield", "RB"}, "RB"},
      {{"--forcefield=RB", water}, "RB"},
      {{water, "--forcefield=RB"}, "RB"},
      {{water}, "UFF"},
      {{water, "-f", "UFF"}, "UFF"},
      {{"--forcefield=UFF", water}, "UFF"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    Outcome o = run_varnu(dir.path(), c.arguments);
    std::string label;
    // The long absolute path is shown as water.xyz so failure labels stay readable.
    for (const std::string& a : c.arguments) label += (a == water ? "water.xyz" : a) + " ";
    EXPECT_EQ(o.status, 0) << label << o.err;
    EXPECT_EQ(o.out, "") << label;
    EXPECT_EQ(o.err, "") << label;
    // The result always lands in opt.xyz in the working directory, not beside the input file.
    expect_optimised(dir / "opt.xyz", "water", c.forcefield, label);
  }
}

// Every example runs in both fields over an existing opt.xyz, which must be fully replaced by the
// reference result.
TEST(VarnuBinary, ExamplesRunInBothForceFieldsAndReplaceTheOutput) {
  for (const std::string name : {"water", "ethanol", "benzene"}) {
    for (const std::string forcefield : {"UFF", "RB"}) {
      ScratchDir dir;
      // Longer than any new text: nothing of it may remain.
      dir.write("opt.xyz", std::string(5000, 'x') + "\n");
      Outcome o = run_varnu(dir.path(), {"-f", forcefield, example(name)});
      const std::string label = name + " " + forcefield;
      EXPECT_EQ(o.status, 0) << label << o.err;
      EXPECT_EQ(o.out, "") << label;
      EXPECT_EQ(o.err, "") << label;
      expect_optimised(dir / "opt.xyz", name, forcefield, label);
    }
  }
}

// Names must match exactly: other letter case, surrounding spaces, an empty name, a prefix or an
// extension all stop with status 101 and a message naming thread 'main', not a usage error.
TEST(VarnuBinary, UnknownForceFieldNameStopsAndLeavesTheOutputAlone) {
  const std::string water = example("water");
  const std::vector<std::vector<std::string>> cases = {
      {water, "-f", "rb"},
      {water, "-f", "uff"},
      {water, "-f", "Uff"},
      {water, "-f", " RB"},
      {water, "-f", "RB "},
      {water, "-f", ""},
      {water, "--forcefield="},
      {water, "-f", "RBX"},
      {water, "-f", "UF"},
      // Valid UTF-8 beyond ASCII is a name like any other, not a usage error.
      {water, "-f",
       "\xc3\x9c"
       "FF"},
      {water, "-f", "RB\xf0\x9f\x98\x80"},
  };
  // A small valid two-atom file; finding it byte for byte unchanged shows the output was neither
  // rewritten nor truncated.
  const std::string old_output = "2\n\nH 0 0 0\nH 0 0 0.74\n";
  for (const auto& arguments : cases) {
    ScratchDir dir;
    dir.write("opt.xyz", old_output);
    Outcome o = run_varnu(dir.path(), arguments);
    // The brackets make leading or trailing spaces and the empty name visible in the label.
    const std::string label = "[" + arguments.back() + "]";
    EXPECT_EQ(o.status, 101) << label;
    EXPECT_EQ(o.out, "") << label;
    EXPECT_TRUE(contains(o.err, "thread 'main'")) << label << o.err;
    EXPECT_TRUE(contains(o.err, "Cannot set a forcefield. Unknown type")) << label << o.err;
    EXPECT_EQ(read_file(dir / "opt.xyz"), old_output) << label;
  }
}

// With a bogus name, a bad path still fails with its own reading error and no force field message,
// so the molecule is read before the name is checked. The old opt.xyz survives.
TEST(VarnuBinary, TheMoleculeIsReadBeforeTheNameIsLookedAt) {
  struct Case {
    std::string path;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"water.XYZ", "Cannot read water.XYZ. File must end with .xyz"},
      {"missing.xyz", "Failed to open file"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    // water.XYZ holds valid content, so its failure can only come from the extension check, which
    // is case sensitive.
    dir.write("water.XYZ", read_file(example("water")));
    dir.write("opt.xyz", "old\n");
    Outcome o = run_varnu(dir.path(), {"-f", "bogus", c.path});
    EXPECT_EQ(o.status, 101) << c.path;
    EXPECT_TRUE(contains(o.err, c.message)) << o.err;
    EXPECT_FALSE(contains(o.err, "Cannot set a forcefield")) << o.err;
    EXPECT_EQ(read_file(dir / "opt.xyz"), "old\n") << c.path;
  }
}

// A directory standing where opt.xyz belongs makes creating the output fail; the run stops with
// 101 and leaves the directory in place.
TEST(VarnuBinary, OutputThatCannotBeCreatedIsAFatalStop) {
  ScratchDir dir;
  fs::create_directory(dir / "opt.xyz");
  Outcome o = run_varnu(dir.path(), {"-f", "RB", example("water")});
  EXPECT_EQ(o.status, 101);
  EXPECT_EQ(o.out, "");
  EXPECT_TRUE(contains(o.err, "Couldn't create ")) << o.err;
  EXPECT_TRUE(fs::is_directory(dir / "opt.xyz"));
}

}  // namespace
}  // namespace varnu
