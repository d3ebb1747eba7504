// The UFF gradient against central finite differences of the UFF energy, on real molecules.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "ff/uff/core.hpp"
#include "molecule.hpp"
#include "support.hpp"

namespace varnu::ff::uff {
namespace {

// XYZ text holds an atom count, a title line, then a symbol and three coordinates per atom. It is
// written to a scratch file because molecules are read from a path.
const char* const ETHANOL =
    "9\nethanol\n"
    "C   1.1879  -0.3829   0.0000\n"
    "C   0.0000   0.5526   0.0000\n"
    "O  -1.1867  -0.2472   0.0000\n"
    "H  -1.9237   0.3850   0.0000\n"
    "H   2.1310   0.1664   0.0000\n"
    "H   1.1458  -1.0212   0.8854\n"
    "H   1.1458  -1.0212  -0.8854\n"
    "H   0.0575   1.1997   0.8843\n"
    "H   0.0575   1.1997  -0.8843\n";

const char* const BENZENE =
    "12\nbenzene\n"
    "C   1.3900   0.0000   0.0000\n"
    "C   0.6950   1.2038   0.0000\n"
    "C  -0.6950   1.2038   0.0000\n"
    "C  -1.3900   0.0000   0.0000\n"
    "C  -0.6950  -1.2038   0.0000\n"
    "C   0.6950  -1.2038   0.0000\n"
    "H   2.4700   0.0000   0.0000\n"
    "H   1.2350   2.1391   0.0000\n"
    "H  -1.2350   2.1391   0.0000\n"
    "H  -2.4700   0.0000   0.0000\n"
    "H  -1.2350  -2.1391   0.0000\n"
    "H   1.2350  -2.1391   0.0000\n";

const char* const ACETIC_ACID =
    "8\nacetic acid\n"
    "C  -1.3830  -0.1150   0.0000\n"
    "C   0.1030   0.0950   0.0000\n"
    "O   0.6510   1.1800   0.0000\n"
    "O   0.7940  -1.0610   0.0000\n"
    "H   1.7410  -0.8530   0.0000\n"
    "H  -1.8740   0.8600   0.0000\n"
    "H  -1.6990  -0.6760   0.8840\n"
    "H  -1.6990  -0.6760  -0.8840\n";

// Builds the force field from the file's coordinates, then compares the analytic gradient at a
// perturbed point with the central difference (E(x+h) − E(x−h))/2h for every atom and axis.
void expect_gradient_matches_differences(const char* name, const char* xyz) {
  SCOPED_TRACE(name);
  testing::ScratchDir dir;
  Molecule m = Molecule::from_xyz_file(dir.write(std::string(name) + ".xyz", xyz).string());
  UffForceField ff(m);

  // Move every atom a little off the symmetric input so that no term sits at a stationary point.
  Coordinates x = m.coordinates;
  for (std::size_t a = 0; a < x.size(); ++a) {
    // The offset is at most 0.03 and differs per atom and axis; for atom 0, axis 0 it is 0.03·sin
    // 0.4 ≈ 0.0117.
    for (std::size_t c = 0; c < 3; ++c) x[a][c] += 0.03 * std::sin(1.7 * a + 2.3 * c + 0.4);
  }

  const auto g = ff.gradient(x);
  // The gradient is copied before the energy calls below, so later evaluations cannot change the
  // compared values even if the returned range refers to storage the force field reuses.
  const Gradient analytic(g.begin(), g.end());
  // The central-difference error is of order h², well below the tolerance. That tolerance is an
  // absolute 1e-5 while |numeric| ≤ 1 and relative above that.
  const double h = 1e-5;
  for (std::size_t a = 0; a < x.size(); ++a) {
    for (std::size_t c = 0; c < 3; ++c) {
      Coordinates plus = x, minus = x;
      plus[a][c] += h;
      minus[a][c] -= h;
      const double numeric = (ff.energy(plus) - ff.energy(minus)) / (2.0 * h);
      EXPECT_NEAR(analytic[a][c], numeric, 1e-5 * std::max(1.0, std::fabs(numeric)))
          << "atom " << a << ", axis " << c;
    }
  }
}

TEST(UffGradient, AgreesWithFiniteDifferencesOnRealMolecules) {
  expect_gradient_matches_differences("ethanol", ETHANOL);
  expect_gradient_matches_differences("benzene", BENZENE);
  expect_gradient_matches_differences("acetic-acid", ACETIC_ACID);
}

// energy stores its result in energy_, and a second call at the same point must return the same
// value instead of adding to it. The same holds for two gradient calls, whose first result is
// copied before the second call.
TEST(UffGradient, RepeatedEvaluationsDoNotAccumulate) {
  testing::ScratchDir dir;
  const Molecule m = Molecule::from_xyz_file(dir.write("ethanol.xyz", ETHANOL).string());
  UffForceField ff(m);
  const double e = ff.energy(m.coordinates);
  EXPECT_EQ(ff.energy_, e);
  EXPECT_EQ(ff.energy(m.coordinates), e);
  EXPECT_TRUE(std::isfinite(e));
  const auto first = ff.gradient(m.coordinates);
  const Gradient copy(first.begin(), first.end());
  const auto second = ff.gradient(m.coordinates);
  EXPECT_EQ(Gradient(second.begin(), second.end()), copy);
}

}  // namespace
}  // namespace varnu::ff::uff
