// The README's recipes for running varnu over a folder of molecules, on every core of one machine
// and as a Slurm array job, run as they are written there: their commands are taken from the
// README itself, so that a change to either shows. They run with a PATH that has no nproc, which
// some systems lack.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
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
const std::string ONE_MACHINE = "### One machine, every core";
const std::string SLURM = "### A cluster with Slurm";

// The ```sh blocks of a subsection of the README's "Many molecules", in their order.
std::vector<std::string> readme_commands(const std::string& subsection) {
  const std::string readme = read_file(fs::path(VARNU_SOURCE_DIR) / "README.md");
  const std::size_t section = readme.find("\n" + SECTION + "\n");
  if (section == std::string::npos) return {};
  const std::size_t start = readme.find("\n" + subsection + "\n", section);
  if (start == std::string::npos) return {};
  // The next heading; a "#" line inside a block (a script's #SBATCH lines) is none.
  const std::size_t after = start + subsection.size() + 2;
  const std::size_t end =
      std::min({readme.find("\n## ", after), readme.find("\n### ", after), readme.size()});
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

// `text` as one word of a shell command.
std::string shell_word(const std::string& text) {
  std::string out = "'";
  for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// A directory of links to every program on the PATH but nproc, which the recipes must do
// without: it comes with GNU coreutils, and macOS has none.
class ToolsWithoutNproc {
 public:
  ToolsWithoutNproc() {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path != nullptr && *path != '\0' ? path
                                                             : "/usr/local/bin:/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
      std::error_code ec;
      for (const auto& entry : fs::directory_iterator(dir.empty() ? "." : dir, ec)) {
        const std::string name = entry.path().filename().string();
        // The first of a name on the PATH is the one a shell would run.
        if (name == "nproc" || fs::exists(fs::symlink_status(dir_ / name))) continue;
        fs::create_symlink(fs::absolute(entry.path(), ec), dir_ / name, ec);
      }
    }
  }
  const fs::path& path() const { return dir_.path(); }

 private:
  ScratchDir dir_;
};

// Runs a shell script in `directory` with the varnu built with the tests first on the PATH, as an
// installed one would be, then `extra` if given, then the system's programs less nproc.
Outcome run_shell(const fs::path& directory, const ToolsWithoutNproc& tools,
                  const std::string& script, const fs::path& extra = {}) {
  std::string path = fs::path(VARNU_BINARY).parent_path().string() + ":";
  if (!extra.empty()) path += extra.string() + ":";
  path += tools.path().string();
  // GNU parallel needs a temporary directory that exists, which $TMPDIR need not name.
  const std::string prelude = "PATH=" + shell_word(path) +
                              "; TMPDIR=" + shell_word(tools.path().parent_path().string()) +
                              "; export PATH TMPDIR\n";
  return run_varnu(directory, {"-c", prelude + script}, Environment{.binary = "/bin/sh"});
}

bool shell_has(const ToolsWithoutNproc& tools, const std::string& command) {
  ScratchDir dir;
  return run_shell(dir.path(), tools, "command -v " + command + " >/dev/null").status == 0;
}

std::string source_file(const std::string& relative) {
  return read_file(fs::path(VARNU_SOURCE_DIR) / relative);
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

enum class Result { Written, Stopped, Flagged };

struct Molecule {
  std::string name;  // the file is molecules/<name>.xyz, the result out/<name>/opt.xyz
  std::string text;
  Result result = Result::Written;
  std::string message = {};  // for one that stops or is flagged, after "<file>: "
};

// Molecules whose result does not depend on the hash keys, one with blanks in its name; one
// that stops, as its atoms 1 and 2 lie on one point; two whose opt.xyz holds another number of
// atoms than their first line says; and first lines that are a count in another form, or no count.
std::vector<Molecule> library() {
  const std::string water_atoms =
      "O 0.0 0.0 0.1173\n"
      "H 0.0 0.7572 -0.4692\n"
      "H 0.0 -0.7572 -0.4692\n";
  const std::string other_water =
      "O 4.0 0.0 0.1173\n"
      "H 4.0 0.7572 -0.4692\n"
      "H 4.0 -0.7572 -0.4692\n";
  std::string crlf;
  for (const char c : " 003 \n\n" + water_atoms) {
    crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  }
  return {
      {"water", source_file("examples/water.xyz")},
      {"ammonia", source_file("fuzz/corpus/ammonia.xyz")},
      {"carbon dioxide, linear", source_file("fuzz/corpus/co2-linear.xyz")},
      {"sulfur-chain", source_file("fuzz/corpus/sulfur-chain.xyz")},
      {"one point", "3\n\nO 0.5 0.5 0.5\nO 0.5 0.5 0.5\nH 1.2 0.5 0.5\n", Result::Stopped,
       "thread 'main' stopped at src/"},
      // Bromine is Br: the line is skipped without a word.
      {"water and BR", "4\n\n" + water_atoms + "BR 2.0 2.0 2.0\n", Result::Flagged,
       "opt.xyz has 3 atoms, the first line says 4"},
      {"two waters", "3\nfirst\n" + water_atoms + "3\nsecond\n" + other_water, Result::Flagged,
       "opt.xyz has 6 atoms, the first line says 3"},
      {"count in blanks with leading zeros, CRLF", crlf},
      {"no count", "water\n\n" + water_atoms},
      {"count and a word", "4 atoms\n\n" + water_atoms},
  };
}

const std::string STOP_MESSAGE =
    "Atoms 1 and 2 lie on the same point (0.5000, 0.5000, 0.5000); the result would not be a "
    "number";

void write_library(const ScratchDir& folder, const std::vector<Molecule>& molecules) {
  fs::create_directory(folder / "molecules");
  for (const Molecule& m : molecules) folder.write("molecules/" + m.name + ".xyz", m.text);
}

// What a single run of `m` in a directory of its own writes.
std::string alone(const Molecule& m) {
  ScratchDir dir;
  dir.write(m.name + ".xyz", m.text);
  EXPECT_EQ(run_varnu(dir.path(), {m.name + ".xyz"}).status, 0) << m.name;
  return read_file(dir / "opt.xyz");
}

// Checks each molecule's results under `folder`/out against a single run's, and that `err`
// names exactly the molecules that stopped or were flagged, with their message.
void expect_results(const fs::path& folder, const std::vector<Molecule>& molecules,
                    const std::string& err) {
  for (const Molecule& m : molecules) {
    SCOPED_TRACE(m.name);
    const fs::path out = folder / "out" / m.name;
    const std::string named = "molecules/" + m.name + ".xyz: ";
    if (m.result == Result::Written) {
      EXPECT_FALSE(contains(err, named)) << err;
    } else {
      EXPECT_TRUE(contains(err, named + m.message)) << err;
    }
    if (m.result == Result::Stopped) {
      EXPECT_TRUE(contains(err, STOP_MESSAGE)) << err;
      EXPECT_FALSE(fs::exists(out / "opt.xyz"));
      ASSERT_TRUE(fs::exists(out / "stop.txt"));
      EXPECT_TRUE(contains(read_file(out / "stop.txt"), STOP_MESSAGE));
      continue;
    }
    // A flagged molecule keeps its result.
    ASSERT_TRUE(fs::exists(out / "opt.xyz")) << out << "\n" << err;
    EXPECT_EQ(read_file(out / "opt.xyz"), alone(m));
    EXPECT_FALSE(fs::exists(out / "stop.txt"));
  }
  // Nothing else lands in out/.
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder / "out")) ++entries;
  EXPECT_EQ(entries, molecules.size());
}

// Runs the README's command for `tool` (the `index`th of its subsection) on the library, in a
// fresh directory.
void expect_recipe_works(std::size_t index, const std::string& tool) {
  const std::vector<std::string> commands = readme_commands(ONE_MACHINE);
  ASSERT_EQ(commands.size(), 2u) << "the README's \"" << ONE_MACHINE
                                 << "\" should hold the xargs and the GNU parallel commands";
  const std::string& command = commands[index];
  SCOPED_TRACE("the README's " + tool + " command:\n" + command);
  ASSERT_TRUE(contains(command, tool + " ")) << "the commands come in another order";
  const ToolsWithoutNproc tools;
  if (!shell_has(tools, tool)) GTEST_SKIP() << tool << " is not installed";

  const std::vector<Molecule> molecules = library();
  ScratchDir dir;
  write_library(dir, molecules);
  const Outcome o = run_shell(dir.path(), tools, command);
  // The tool ends with a failure status once every run has ended.
  EXPECT_NE(o.status, 0) << o.err;
  expect_results(dir.path(), molecules, o.err);
}

TEST(ManyMolecules, TheReadmeXargsCommandGivesEachMoleculeItsOwnResult) {
  expect_recipe_works(0, "xargs");
}

TEST(ManyMolecules, TheReadmeGnuParallelCommandGivesEachMoleculeItsOwnResult) {
  expect_recipe_works(1, "parallel");
}

// The README's Slurm submission and array script.
struct SlurmRecipe {
  std::string submit;
  std::string script;
};

SlurmRecipe slurm_recipe() {
  const std::vector<std::string> commands = readme_commands(SLURM);
  EXPECT_EQ(commands.size(), 2u) << "the README's \"" << SLURM
                                 << "\" should hold the submission and the array script";
  if (commands.size() != 2) return {};
  return {commands[0], commands[1]};
}

// The value of the script's `#SBATCH --NAME=` line, empty without one.
std::string sbatch_option(const std::string& script, const std::string& name) {
  const std::string line = "\n#SBATCH --" + name + "=";
  const std::size_t at = script.find(line);
  if (at == std::string::npos) return "";
  const std::size_t value = at + line.size();
  return script.substr(value, script.find('\n', value) - value);
}

struct Submission {
  Outcome outcome;
  std::vector<std::string> arguments;  // sbatch's
  std::size_t tasks = 0;               // from --array=1-N
  std::size_t chunk = 0;               // from --export=ALL,CHUNK=C
};

// Runs the README's submission in `folder` with a stand-in sbatch that writes its arguments to a
// file, and reads back the array's size and the chunk it was given.
Submission submit(const fs::path& folder, const ToolsWithoutNproc& tools,
                  const std::string& commands) {
  ScratchDir bin;
  const fs::path record = bin / "arguments";
  const fs::path sbatch = bin.write(
      "sbatch", "#!/bin/sh\nprintf '%s\\n' \"$@\" >" + shell_word(record.string()) + "\n");
  fs::permissions(sbatch, fs::perms::owner_all);
  Submission s;
  s.outcome = run_shell(folder, tools, commands, bin.path());
  std::istringstream lines(read_file(record));
  for (std::string a; std::getline(lines, a);) {
    s.arguments.push_back(a);
    if (a.rfind("--array=1-", 0) == 0) s.tasks = std::stoul(a.substr(10));
    if (a.rfind("--export=ALL,CHUNK=", 0) == 0) s.chunk = std::stoul(a.substr(19));
  }
  return s;
}

// Sizes of library: a task takes at least 100 files, as starting one costs the scheduler far more
// than a small molecule's run; the array stays within 1,000 tasks and its chunks take every line
// once.
TEST(ManyMolecules, TheReadmeSlurmSubmissionKeepsTheArrayWithinAThousandTasks) {
  const SlurmRecipe recipe = slurm_recipe();
  ASSERT_FALSE(recipe.submit.empty());
  SCOPED_TRACE("the README's submission:\n" + recipe.submit);
  const ToolsWithoutNproc tools;
  struct Case {
    std::size_t files, tasks, chunk;
  };
  for (const Case c : {Case{1, 1, 100}, Case{7, 1, 100}, Case{1000, 10, 100},
                       Case{1001, 11, 100}, Case{2500, 25, 100}}) {
    const std::size_t files = c.files;
    SCOPED_TRACE(std::to_string(files) + " files");
    ScratchDir dir;
    fs::create_directory(dir / "molecules");
    for (std::size_t n = 0; n < files; ++n)
      dir.write("molecules/m" + std::to_string(n) + ".xyz", "");
    const Submission s = submit(dir.path(), tools, recipe.submit);
    ASSERT_EQ(s.outcome.status, 0) << s.outcome.err;
    ASSERT_FALSE(s.arguments.empty());
    EXPECT_EQ(s.arguments.back(), "varnu-array.sh");
    EXPECT_GE(s.tasks, 1u);
    EXPECT_LE(s.tasks, 1000u);
    EXPECT_GE(s.tasks * s.chunk, files);
    EXPECT_LT((s.tasks - 1) * s.chunk, files);
    EXPECT_EQ(s.tasks, c.tasks);
    EXPECT_EQ(s.chunk, c.chunk);
  }
}

// Runs the array's tasks one after another as the scheduler would, submitted again from another
// directory: in the script's --chdir (else where it was submitted from), with its --output, and
// with the PATH exported. A task takes `chunk_by_hand` lines, or its default when that is 0.
void expect_array_works(std::size_t chunk_by_hand) {
  const SlurmRecipe recipe = slurm_recipe();
  ASSERT_FALSE(recipe.script.empty());
  SCOPED_TRACE("the README's array script:\n" + recipe.script);
  EXPECT_EQ(recipe.script.rfind("#!/bin/sh\n", 0), 0u);
  const std::string chdir = sbatch_option(recipe.script, "chdir");
  EXPECT_FALSE(chdir.empty()) << "the tasks depend on where they were submitted from";
  std::string output = sbatch_option(recipe.script, "output");
  ASSERT_FALSE(output.empty());

  const ToolsWithoutNproc tools;
  const std::vector<Molecule> molecules = library();
  ScratchDir library_dir;
  write_library(library_dir, molecules);
  // The user writes the library's folder in the --chdir line.
  std::string script = recipe.script;
  if (!chdir.empty()) {
    script.replace(script.find("--chdir=" + chdir) + 8, chdir.size(), library_dir.path().string());
  }
  library_dir.write("varnu-array.sh", script);

  const Submission s = submit(library_dir.path(), tools, recipe.submit);
  ASSERT_EQ(s.outcome.status, 0) << s.outcome.err;
  // The whole library in one task of the default chunk.
  ASSERT_EQ(s.chunk, 100u);
  ASSERT_EQ(s.tasks, 1u);
  const std::size_t chunk = chunk_by_hand != 0 ? chunk_by_hand : s.chunk;
  const std::size_t tasks = (molecules.size() + chunk - 1) / chunk;

  // The list in its order, which the shell's sorting of names decides.
  std::vector<std::string> listed;
  std::istringstream list(read_file(library_dir / "molecules.txt"));
  for (std::string line; std::getline(list, line);) listed.push_back(line);
  ASSERT_EQ(listed.size(), molecules.size());

  ScratchDir elsewhere;
  const fs::path workdir = chdir.empty() ? elsewhere.path() : library_dir.path();
  output.replace(output.find("%A"), 2, "1");
  std::string err;
  for (std::size_t task = 1; task <= tasks; ++task) {
    SCOPED_TRACE("task " + std::to_string(task));
    std::string log = output;
    log.replace(log.find("%a"), 2, std::to_string(task));
    const std::string environment = "SLURM_ARRAY_TASK_ID=" + std::to_string(task) +
                                    (chunk_by_hand != 0 ? " CHUNK=" + std::to_string(chunk) : "");
    const Outcome o = run_shell(elsewhere.path(), tools,
                                "cd " + shell_word(workdir.string()) + " && " + environment +
                                    " sh " + shell_word((library_dir / "varnu-array.sh").string()) +
                                    " >" + shell_word(log) + " 2>&1");
    const std::string task_log = read_file(workdir / log);
    err += task_log;
    // Its status shows whether one of its molecules stopped or was flagged.
    bool failed = false;
    for (std::size_t line = (task - 1) * chunk; line < std::min(task * chunk, listed.size());
         ++line) {
      const std::string name = fs::path(listed[line]).stem().string();
      for (const Molecule& m : molecules) {
        if (m.name == name && m.result != Result::Written) failed = true;
      }
      EXPECT_TRUE(fs::exists(library_dir / "out" / name)) << name << " not in its task";
    }
    EXPECT_EQ(o.status != 0, failed) << task_log;
  }
  expect_results(library_dir.path(), molecules, err);
}

TEST(ManyMolecules, TheReadmeSlurmScriptGivesEachMoleculeItsOwnResult) { expect_array_works(0); }

TEST(ManyMolecules, TheReadmeSlurmScriptTakesTheChunkItIsGiven) { expect_array_works(3); }

}  // namespace
}  // namespace varnu
