// The README's recipe for running varnu over a folder of molecules on every core, run as it is
// written there: its commands are taken from the README itself, so that a change to either shows.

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

const std::string SECTION = "## Many molecules";
const std::string SUBSECTION = "### One machine, every core";

// The ```sh blocks of the README's subsection on one machine, in their order.
std::vector<std::string> one_machine_commands() {
  const std::string readme = read_file(fs::path(VARNU_SOURCE_DIR) / "README.md");
  const std::size_t section = readme.find("\n" + SECTION + "\n");
  if (section == std::string::npos) return {};
  const std::size_t start = readme.find("\n" + SUBSECTION + "\n", section);
  if (start == std::string::npos) return {};
  std::size_t end = readme.find("\n#", start + SUBSECTION.size() + 2);
  if (end == std::string::npos) end = readme.size();
  std::vector<std::string> blocks;
  const std::string open = "\n```sh\n";
  for (std::size_t at = readme.find(open, start); at != std::string::npos && at < end;
       at = readme.find(open, at + 1)) {
    const std::size_t body = at + open.size();
    const std::size_t close = readme.find("\n```\n", body);
    if (close == std::string::npos) break;
    blocks.push_back(readme.substr(body, close + 1 - body));
  }
  return blocks;
}

// Runs a shell script in `directory` with the varnu built with the tests first on the PATH, as
// an installed one would be.
Outcome run_shell(const fs::path& directory, const std::string& script) {
  const std::string bin = fs::path(VARNU_BINARY).parent_path().string();
  const std::string prelude = "PATH='" + bin + "':\"$PATH\"; export PATH\n";
  return run_varnu(directory, {"-c", prelude + script}, Environment{.binary = "/bin/sh"});
}

bool shell_has(const std::string& command) {
  ScratchDir dir;
  return run_shell(dir.path(), "command -v " + command + " >/dev/null").status == 0;
}

struct Molecule {
  std::string name;  // the file is molecules/<name>.xyz, the result out/<name>/opt.xyz
  std::string text;
};

std::string source_file(const std::string& relative) {
  return read_file(fs::path(VARNU_SOURCE_DIR) / relative);
}

// Molecules whose result does not depend on the hash keys, one of them with blanks in its name,
// and one that stops: its atoms 1 and 2 lie on one point.
std::vector<Molecule> library() {
  return {
      {"water", source_file("examples/water.xyz")},
      {"ammonia", source_file("fuzz/corpus/ammonia.xyz")},
      {"carbon dioxide, linear", source_file("fuzz/corpus/co2-linear.xyz")},
      {"sulfur-chain", source_file("fuzz/corpus/sulfur-chain.xyz")},
      {"one point", "3\n\nO 0.5 0.5 0.5\nO 0.5 0.5 0.5\nH 1.2 0.5 0.5\n"},
  };
}

const std::string STOPPED = "one point";
const std::string STOP_MESSAGE =
    "Atoms 1 and 2 lie on the same point (0.5000, 0.5000, 0.5000); the result would not be a "
    "number";

// Runs the README's command for `tool` (the `index`th of its subsection) on the library, in a
// fresh directory, and compares each result with a single run's.
void expect_recipe_works(std::size_t index, const std::string& tool) {
  const std::vector<std::string> commands = one_machine_commands();
  ASSERT_EQ(commands.size(), 2u) << "the README's \"" << SUBSECTION
                                 << "\" should hold the xargs and the GNU parallel commands";
  const std::string& command = commands[index];
  SCOPED_TRACE("the README's " + tool + " command:\n" + command);
  ASSERT_NE(command.find(tool + " "), std::string::npos) << "the commands come in another order";
  if (!shell_has(tool)) GTEST_SKIP() << tool << " is not installed";

  const std::vector<Molecule> molecules = library();
  ScratchDir dir;
  fs::create_directory(dir / "molecules");
  for (const Molecule& m : molecules) dir.write("molecules/" + m.name + ".xyz", m.text);

  const Outcome o = run_shell(dir.path(), command);
  // The tool ends with a failure status once every run has ended.
  EXPECT_NE(o.status, 0) << o.err;
  EXPECT_NE(o.err.find("molecules/" + STOPPED + ".xyz: thread 'main' stopped at src/"),
            std::string::npos)
      << o.err;
  EXPECT_NE(o.err.find(STOP_MESSAGE), std::string::npos) << o.err;

  for (const Molecule& m : molecules) {
    const fs::path out = dir / "out" / m.name;
    if (m.name == STOPPED) {
      EXPECT_FALSE(fs::exists(out / "opt.xyz"));
      ASSERT_TRUE(fs::exists(out / "stop.txt"));
      EXPECT_NE(read_file(out / "stop.txt").find(STOP_MESSAGE), std::string::npos);
      continue;
    }
    // What a single run in a directory of its own writes.
    ScratchDir alone;
    alone.write(m.name + ".xyz", m.text);
    ASSERT_EQ(run_varnu(alone.path(), {m.name + ".xyz"}).status, 0) << m.name;
    ASSERT_TRUE(fs::exists(out / "opt.xyz")) << out << "\n" << o.err;
    EXPECT_EQ(read_file(out / "opt.xyz"), read_file(alone / "opt.xyz")) << m.name;
    EXPECT_FALSE(fs::exists(out / "stop.txt")) << m.name;
  }
  // Nothing else lands in out/.
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir / "out")) ++entries;
  EXPECT_EQ(entries, molecules.size());
}

TEST(ManyMolecules, TheReadmeXargsCommandGivesEachMoleculeItsOwnResult) {
  expect_recipe_works(0, "xargs");
}

TEST(ManyMolecules, TheReadmeGnuParallelCommandGivesEachMoleculeItsOwnResult) {
  expect_recipe_works(1, "parallel");
}

}  // namespace
}  // namespace varnu
