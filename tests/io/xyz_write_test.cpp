/*
 * Tests write_xyz by writing molecules into scratch directories and comparing the files' full
 * text. The cases cover the fixed column layout, six-decimal rounding of the exact binary value,
 * the space that keeps wide numbers apart, empty molecules, overwritten files, the creation mask
 * and the messages on failure. write_line is also driven through a pipe with a concurrent reader.
 * A final round trip through read_xyz checks that every coordinate comes back as its six-decimal
 * text read to the nearest double.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <thread>

#include <fmt/format.h>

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

// Lengths are taken as given and not checked, so Failures can build a molecule with fewer
// coordinate triples than atoms.
Molecule molecule_of(std::vector<std::uint64_t> numbers, Coordinates coordinates) {
  Molecule m;
  m.atomic_numbers = std::move(numbers);
  m.coordinates = std::move(coordinates);
  return m;
}

// Every digit of the largest double with six decimals.
const std::string MAX_TEXT =
    "17976931348623157081452742373170435679807056752584499659891747680315726078002853876058955"
    "86327668781715404589535143824642343213268894641827684675467035375169860499105765512820762"
    "45490090389328944075868508455133942304583236903222948165808559332123348274797826204144723"
    "168738177180919299881250404026184124858368.000000";

// Each call gets its own ScratchDir, so cases never see one another's files; the result is the
// whole text write_xyz left on disk.
std::string written(const Molecule& m) {
  ScratchDir dir;
  const auto path = dir / "opt.xyz";
  write_xyz(path.string(), m);
  return read_file(path);
}

TEST(XyzWrite, FixedColumns) {
  const Molecule m =
      molecule_of({6, 17, 1}, {{1.0, -0.5, 0.0}, {-12.25, 100.0, 999.9999994}, {0, 0, 0}});
  // Count line, empty comment line, then per atom the symbol left-aligned in two columns plus a
  // space and three coordinates right-aligned in eleven columns with six decimals; 999.9999994
  // rounds down to 999.999999.
  EXPECT_EQ(written(m),
            "3\n"
            "\n"
            "C     1.000000  -0.500000   0.000000\n"
            "Cl  -12.250000 100.000000 999.999999\n"
            "H     0.000000   0.000000   0.000000\n");
}

TEST(XyzWrite, CoordinateTexts) {
  const double inf = std::numeric_limits<double>::infinity();
  // Each text is the eleven-column x field after "O  ". 1/128 is exactly 0.0078125, a true tie
  // that goes to the even 2, while 3/128 = 0.0234375 goes up to 8. Negative zero and tiny
  // negatives keep their minus sign, NaN of either sign prints as NaN, and values too wide for the
  // field lengthen the line rather than being cut.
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
      {std::numeric_limits<double>::max(), MAX_TEXT},
      {-std::numeric_limits<double>::denorm_min(), "  -0.000000"},
  };
  for (const auto& [value, text] : cases) {
    const std::string out = written(molecule_of({8}, {{value, 0.0, 0.0}}));
    // Streaming the value names the failing case in the message.
    EXPECT_EQ(out, "1\n\nO  " + text + "   0.000000   0.000000\n") << value;
  }
}

TEST(XyzWrite, NumbersThatFillTheirColumnsStaySeparated) {
  // A y or z text of eleven characters or more would touch the number before it: such a text is
  // written after one space. An x text never needs one, as the symbol field ends in a space.
  const double max = std::numeric_limits<double>::max();
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    std::uint64_t element;
    Vec3 position;
    std::string line;
  };
  // For example -99.9999994 gives "-99.999999", ten characters, padded to eleven; -100 gives
  // "-100.000000", eleven characters, so as y or z it follows a single added space.
  const std::vector<Case> cases = {
      // -99.9999995 is -99.99999950000000126..., so it rounds to eleven characters.
      {6, {-99.9999994, 0, 0}, "C   -99.999999   0.000000   0.000000"},
      {6, {0, -99.9999994, -99.9999994}, "C     0.000000 -99.999999 -99.999999"},
      {6, {-99.9999995, 0, 0}, "C  -100.000000   0.000000   0.000000"},
      {6, {0, -99.9999995, -99.9999995}, "C     0.000000 -100.000000 -100.000000"},
      {6, {-100, 0, 0}, "C  -100.000000   0.000000   0.000000"},
      {6, {0, -100, 0}, "C     0.000000 -100.000000   0.000000"},
      {6, {0, 0, -100}, "C     0.000000   0.000000 -100.000000"},
      {6, {-999.999999, 0, 0}, "C  -999.999999   0.000000   0.000000"},
      {6, {0, -999.999999, -999.999999}, "C     0.000000 -999.999999 -999.999999"},
      {6, {-1000, 0, 0}, "C  -1000.000000   0.000000   0.000000"},
      {6, {0, -1000, -1000}, "C     0.000000 -1000.000000 -1000.000000"},
      // 999.9999995 is 999.99999949999..., so it stays below a thousand; 999.9999996 does not.
      {6, {999.9999994, 0, 0}, "C   999.999999   0.000000   0.000000"},
      {6, {0, 999.9999994, 999.9999995}, "C     0.000000 999.999999 999.999999"},
      {6, {999.9999996, 0, 0}, "C  1000.000000   0.000000   0.000000"},
      {6, {0, 999.9999996, 999.9999996}, "C     0.000000 1000.000000 1000.000000"},
      {6, {9999.999999, 0, 0}, "C  9999.999999   0.000000   0.000000"},
      {6, {0, 9999.999999, 9999.999999}, "C     0.000000 9999.999999 9999.999999"},
      {6, {10000, 0, 0}, "C  10000.000000   0.000000   0.000000"},
      {6, {0, 10000, 10000}, "C     0.000000 10000.000000 10000.000000"},
      {6, {1e22, 0, 0}, "C  10000000000000000000000.000000   0.000000   0.000000"},
      {6,
       {0, 1e22, -1e22},
       "C     0.000000 10000000000000000000000.000000 -10000000000000000000000.000000"},
      {6, {max, 0, 0}, "C  " + MAX_TEXT + "   0.000000   0.000000"},
      {6, {-max, 0, 0}, "C  -" + MAX_TEXT + "   0.000000   0.000000"},
      {6, {0, max, -max}, "C     0.000000 " + MAX_TEXT + " -" + MAX_TEXT},
      {6, {-max, -max, max}, "C  -" + MAX_TEXT + " -" + MAX_TEXT + " " + MAX_TEXT},
      // The names keep their filling, after wide numbers too.
      {6, {nan, inf, -inf}, "C          NaN        inf       -inf"},
      {6, {-1000, nan, -inf}, "C  -1000.000000        NaN       -inf"},
      {6, {-inf, -1000, inf}, "C         -inf -1000.000000        inf"},
      // A two-letter symbol still ends in its one space.
      {17, {-1000, -100, 1000}, "Cl -1000.000000 -100.000000 1000.000000"},
      {26, {12345.5, -1000.0, 1e5}, "Fe 12345.500000 -1000.000000 100000.000000"},
  };
  // The three coordinates are printed on failure, since the element alone does not identify the
  // case.
  for (const Case& c : cases) {
    EXPECT_EQ(written(molecule_of({c.element}, {c.position})), "1\n\n" + c.line + "\n")
        << c.position[0] << " " << c.position[1] << " " << c.position[2];
  }
}

TEST(XyzWrite, EmptyMoleculeAndOverwriting) {
  // An empty molecule still gets both head lines and no atom lines.
  EXPECT_EQ(written(Molecule{}), "0\n\n");

  ScratchDir dir;
  // The old file is 5000 bytes long; the exact expected text shows it is truncated, not partly
  // overwritten.
  const auto path = dir.write("opt.xyz", std::string(5000, 'x'));
  write_xyz(path.string(), molecule_of({1}, {{0.5, 0.5, 0.5}}));
  EXPECT_EQ(read_file(path), "1\n\nH     0.500000   0.500000   0.500000\n");
}

TEST(XyzWrite, NewFilesTakeTheCreationMask) {
  ScratchDir dir;
  // Mask 027 strips group write and every bit for others; the old mask is restored right after the
  // call, before any assertion can return early, so later tests keep the process mask.
  const mode_t old_mask = ::umask(027);
  write_xyz((dir / "masked.xyz").string(), Molecule{});
  ::umask(old_mask);
  struct stat info {};
  ASSERT_EQ(::stat((dir / "masked.xyz").c_str(), &info), 0);
  // 0640 shows the new file's permission bits pass through the mask rather than being set
  // afterwards.
  EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST(XyzWrite, Failures) {
  ScratchDir dir;
  // The missing parent directories make creation fail with ENOENT, and the message carries the
  // system's text for it.
  EXPECT_FATAL(write_xyz((dir / "no" / "such" / "opt.xyz").string(), Molecule{}),
               "Couldn't create " + os_error_text(ENOENT));
  // The head lines are in the file before the atoms are built.
  Molecule short_of_coordinates = molecule_of({6, 6}, {{0, 0, 0}});
  const auto path = dir / "partial.xyz";
  EXPECT_FATAL(write_xyz(path.string(), short_of_coordinates), "N_atoms != N_coords");
  // Only the count and comment lines remain, since atoms() stopped on two atomic numbers against
  // one coordinate triple.
  EXPECT_EQ(read_file(path), "2\n\n");
}

TEST(XyzWrite, AFullDeviceStops) {
  // A non-empty string from full_device_missing is the reason the device cannot be used, passed on
  // to the skip.
  if (const std::string& missing = testing::full_device_missing(); !missing.empty()) {
    GTEST_SKIP() << missing;
  }
  // Every write to /dev/full fails with ENOSPC, so even the count line of an empty molecule cannot
  // be written.
  EXPECT_FATAL(write_xyz("/dev/full", Molecule{}),
               "Failed to write line: " + os_error_detail("storage full", ENOSPC));
}

TEST(XyzWrite, WriteLineSendsTheWholeLineThroughAPipe) {
  // A line longer than the pipe's buffer arrives in several partial writes.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const std::string line(200000, 'a');
  std::string received;
  // The reader drains the pipe at the same time; without it a line longer than the pipe's buffer
  // would block the writer.
  std::thread reader([&] {
    char buffer[4096];
    ssize_t got;
    // The loop ends only when read returns 0 at end of file, or on an error.
    while ((got = ::read(fds[0], buffer, sizeof buffer)) > 0)
      received.append(buffer, static_cast<std::size_t>(got));
  });
  {
    // The inner block ends write_end's life before join; until the write end is closed the reader
    // never sees end of file.
    platform::File write_end(fds[1]);
    write_line(line, write_end);
  }
  reader.join();
  ::close(fds[0]);
  EXPECT_EQ(received, line + "\n");
}

// Equal as doubles, with the sign of zero, and NaN equal to NaN.
bool same_double(double a, double b) {
  // Plain == would call 0.0 and -0.0 equal and NaN unequal to itself; the round trip must keep
  // both apart as the printed text does.
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return a == b && std::signbit(a) == std::signbit(b);
}

TEST(XyzWrite, ReadsBackEveryAtomItWrites) {
  const double max = std::numeric_limits<double>::max();
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<double> extremes = {max,
                                  -max,
                                  0.0,
                                  -0.0,
                                  std::numeric_limits<double>::denorm_min(),
                                  -std::numeric_limits<double>::denorm_min(),
                                  1.0 / 128,
                                  -1e-7,
                                  1e22,
                                  inf,
                                  -inf,
                                  std::numeric_limits<double>::quiet_NaN()};
  // Each side of every power of ten the six decimals round across.
  for (double power = 1; power <= 1e7; power *= 10) {
    // For power 1, 1 - 4e-7 = 0.9999996 rounds up to 1.000000 while 1 - 6e-7 = 0.9999994 stays at
    // 0.999999, so both sides of each carry are written; powers run from 1 to 1e7.
    for (const double value : {power - 4e-7, power - 6e-7, power}) {
      extremes.push_back(value);
      extremes.push_back(-value);
    }
  }
  Molecule m;
  const auto add = [&](Vec3 position) {
    // Atomic numbers cycle through 1 to 118, so every element's symbol is written and parsed.
    m.atomic_numbers.push_back(m.atomic_numbers.size() % 118 + 1);
    m.coordinates.push_back(position);
  };
  for (const double e : extremes) {
    // Each extreme appears in all three columns, and again next to 0.5 and its own negation.
    add({e, e, e});
    add({0.5, e, -e});
  }
  // Uniform over [-1e6, 1e6] from the engine's bits, which every standard library produces alike.
  std::mt19937_64 bits(27);
  // The shift keeps 53 bits, so multiplying by 2^-53 gives an exact double in [0, 1) before it is
  // scaled to the range.
  const auto uniform = [&] { return -1e6 + 2e6 * static_cast<double>(bits() >> 11) * 0x1p-53; };
  for (int n = 0; n < 3000; ++n) add({uniform(), uniform(), uniform()});

  ScratchDir dir;
  const auto path = dir / "round.xyz";
  write_xyz(path.string(), m);
  // read_xyz returns a result whose value is used only after is_ok has been asserted.
  auto back = read_xyz(path.string());
  ASSERT_TRUE(back.is_ok());
  EXPECT_EQ(back.value().atomic_numbers, m.atomic_numbers);
  ASSERT_EQ(back.value().coordinates.size(), m.coordinates.size());
  for (std::size_t a = 0; a < m.coordinates.size(); ++a) {
    for (std::size_t k = 0; k < 3; ++k) {
      // What comes back is the value rounded to six decimals, read to the nearest double.
      const double value = m.coordinates[a][k];
      // The expected value is worked out independently of write_xyz: fmt's six-decimal text read
      // back with strtod.
      const std::string six = fmt::format("{:.6f}", value);
      const double rounded = std::strtod(six.c_str(), nullptr);
      const double got = back.value().coordinates[a][k];
      EXPECT_TRUE(same_double(got, rounded)) << "atom " << a << ": " << six << " read as " << got;
      if (std::isfinite(value)) {
        // 5.000001e-7 is half of the sixth decimal's unit plus a hair; |value|·2^-52 allows for
        // reading back rounding where doubles are spaced wider than that unit.
        EXPECT_LE(std::abs(got - value), 5.000001e-7 + std::abs(value) * 0x1p-52) << six;
      }
    }
  }
}

}  // namespace
}  // namespace varnu::io
