#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <thread>

#include "facilities.hpp"
#include "io/xyz.hpp"
#include "molecule.hpp"
#include "support.hpp"

namespace varnu::io {
namespace {

using testing::os_error_detail;
using testing::os_error_text;
using testing::read_file;
using testing::ScratchDir;

Molecule molecule_of(std::vector<std::uint64_t> numbers, Coordinates coordinates) {
  Molecule m;
  m.atomic_numbers = std::move(numbers);
  m.coordinates = std::move(coordinates);
  return m;
}

std::string written(const Molecule& m) {
  ScratchDir dir;
  const auto path = dir / "opt.xyz";
  write_xyz(path.string(), m);
  return read_file(path);
}

TEST(XyzWrite, FixedColumns) {
  const Molecule m =
      molecule_of({6, 17, 1}, {{1.0, -0.5, 0.0}, {-12.25, 100.0, 999.9999994}, {0, 0, 0}});
  EXPECT_EQ(written(m),
            "3\n"
            "\n"
            "C     1.000000  -0.500000   0.000000\n"
            "Cl  -12.250000 100.000000 999.999999\n"
            "H     0.000000   0.000000   0.000000\n");
}

TEST(XyzWrite, CoordinateTexts) {
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<std::pair<double, std::string>> cases = {
      {1.0 / 128, "   0.007812"},  // halfway: ties to even
      {3.0 / 128, "   0.023438"},
      {-5.0 / 128, "  -0.039062"},
      // Decided by the exact double, not by its shortest decimal text.
      {2.0000005, "   2.000001"},  // 2.00000050000000006988...
      {0.1234565, "   0.123456"},  // 0.12345649999999999679...
      {5e-7, "   0.000000"},       // 4.99999999999999977374...e-7
      {-1e-7, "  -0.000000"},
      {-0.0, "  -0.000000"},
      {1e-7, "   0.000000"},
      {std::numeric_limits<double>::quiet_NaN(), "        NaN"},
      {-std::numeric_limits<double>::quiet_NaN(), "        NaN"},
      {inf, "        inf"},
      {-inf, "       -inf"},
      {9999.9999994, "9999.999999"},
      {9999.9999996, "10000.000000"},
      {-999.9999996, "-1000.000000"},
      {1e20, "100000000000000000000.000000"},
      // Every digit of the largest double, and the sign of the smallest negative one.
      {std::numeric_limits<double>::max(),
       "17976931348623157081452742373170435679807056752584499659891747680315726078002853"
       "87605895586327668781715404589535143824642343213268894641827684675467035375169860"
       "49910576551282076245490090389328944075868508455133942304583236903222948165808559"
       "332123348274797826204144723168738177180919299881250404026184124858368.000000"},
      {-std::numeric_limits<double>::denorm_min(), "  -0.000000"},
  };
  for (const auto& [value, text] : cases) {
    const std::string out = written(molecule_of({8}, {{value, 0.0, 0.0}}));
    EXPECT_EQ(out, "1\n\nO  " + text + "   0.000000   0.000000\n") << value;
  }
  // Wide fields follow the previous field without a blank.
  EXPECT_EQ(written(molecule_of({26}, {{12345.5, -1000.0, 1e5}})),
            "1\n\nFe 12345.500000-1000.000000100000.000000\n");
}

TEST(XyzWrite, EmptyMoleculeAndOverwriting) {
  EXPECT_EQ(written(Molecule{}), "0\n\n");

  ScratchDir dir;
  const auto path = dir.write("opt.xyz", std::string(5000, 'x'));
  write_xyz(path.string(), molecule_of({1}, {{0.5, 0.5, 0.5}}));
  EXPECT_EQ(read_file(path), "1\n\nH     0.500000   0.500000   0.500000\n");
}

TEST(XyzWrite, NewFilesTakeTheCreationMask) {
  ScratchDir dir;
  const mode_t old_mask = ::umask(027);
  write_xyz((dir / "masked.xyz").string(), Molecule{});
  ::umask(old_mask);
  struct stat info {};
  ASSERT_EQ(::stat((dir / "masked.xyz").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST(XyzWrite, Failures) {
  ScratchDir dir;
  EXPECT_FATAL(write_xyz((dir / "no" / "such" / "opt.xyz").string(), Molecule{}),
               "Couldn't create " + os_error_text(ENOENT));
  // The head lines are in the file before the atoms are built.
  Molecule short_of_coordinates = molecule_of({6, 6}, {{0, 0, 0}});
  const auto path = dir / "partial.xyz";
  EXPECT_FATAL(write_xyz(path.string(), short_of_coordinates), "N_atoms != N_coords");
  EXPECT_EQ(read_file(path), "2\n\n");
}

TEST(XyzWrite, AFullDeviceStops) {
  if (const std::string& missing = testing::full_device_missing(); !missing.empty()) {
    GTEST_SKIP() << missing;
  }
  EXPECT_FATAL(write_xyz("/dev/full", Molecule{}),
               "Failed to write line: " + os_error_detail("storage full", ENOSPC));
}

TEST(XyzWrite, WriteLineSendsTheWholeLineThroughAPipe) {
  // A line longer than the pipe's buffer arrives in several partial writes.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const std::string line(200000, 'a');
  std::string received;
  std::thread reader([&] {
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(fds[0], buffer, sizeof buffer)) > 0)
      received.append(buffer, static_cast<std::size_t>(got));
  });
  {
    platform::File write_end(fds[1]);
    write_line(line, write_end);
  }
  reader.join();
  ::close(fds[0]);
  EXPECT_EQ(received, line + "\n");
}

TEST(XyzWrite, ReadsBackWhatItWrites) {
  ScratchDir dir;
  const auto path = dir / "round.xyz";
  const Molecule m =
      molecule_of({1, 6, 118}, {{0.25, -1.5, 3.0}, {999.5, -99.25, 7.125}, {0, -0.0, 1.0 / 64}});
  write_xyz(path.string(), m);
  auto back = read_xyz(path.string());
  ASSERT_TRUE(back.is_ok());
  EXPECT_EQ(back.value().atomic_numbers, m.atomic_numbers);
  EXPECT_EQ(back.value().coordinates, m.coordinates);
}

}  // namespace
}  // namespace varnu::io
