// Every seed of the fuzz target and every input that once made it fail, run through the built
// varnu: each ends in a successful run or in a fatal stop, never in a crash, a sanitizer report
// or another status.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "run_varnu.hpp"
#include "support.hpp"

namespace varnu {
namespace {

namespace fs = std::filesystem;
using testing::Outcome;
using testing::read_file;
using testing::run_varnu;
using testing::ScratchDir;

std::vector<fs::path> inputs_in(const std::string& folder) {
  std::vector<fs::path> files;
  const fs::path root = fs::path(VARNU_SOURCE_DIR) / "fuzz" / folder;
  if (!fs::is_directory(root)) return files;
  for (const auto& entry : fs::directory_iterator(root)) {
    if (entry.is_regular_file() && entry.path().extension() != ".md") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

void expect_clean_end(const std::string& folder) {
  for (const fs::path& input : inputs_in(folder)) {
    for (const std::string forcefield : {"UFF", "RB"}) {
      ScratchDir dir;
      // Any name: the input is copied to one that passes the suffix test.
      dir.write("in.xyz", read_file(input));
      const Outcome o = run_varnu(dir.path(), {"-f", forcefield, "in.xyz"});
      const std::string label = input.filename().string() + " " + forcefield;
      if (o.status == 0) {
        EXPECT_EQ(o.err, "") << label;
        EXPECT_TRUE(fs::is_regular_file(dir / "opt.xyz")) << label;
      } else {
        EXPECT_EQ(o.status, 101) << label << "\n" << o.err;
        EXPECT_EQ(o.err.rfind("thread 'main' stopped at ", 0), 0u) << label << "\n" << o.err;
        EXPECT_FALSE(fs::exists(dir / "opt.xyz")) << label;
      }
      EXPECT_EQ(o.out, "") << label;
    }
  }
}

TEST(FuzzInputs, RegressionsEndCleanly) { expect_clean_end("regressions"); }

TEST(FuzzInputs, SeedsEndCleanly) { expect_clean_end("corpus"); }

}  // namespace
}  // namespace varnu
