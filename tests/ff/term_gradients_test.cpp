// The analytic gradient of every term type against central differences of its energy.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "ff/angles.hpp"
#include "ff/bonds.hpp"
#include "ff/dihedrals.hpp"
#include "ff/nonbonded.hpp"
#include "ff/term_testing.hpp"

namespace varnu::ff {
namespace {

using testing::zero_rows;

// The term's atoms sit in rows 4, 1, 5, 2 (in that order) of six, so that a mixed-up index shows.
constexpr std::array<Index, 4> kRows{4, 1, 5, 2};

struct Case {
  std::string name;
  std::function<std::unique_ptr<EnergyTerm>()> make;
  std::vector<Vec3> base;  // a typical geometry of the term's atoms
  double jitter;           // random displacement of each coordinate, at most this much
};

// Fourth-order central difference of the energy along one coordinate.
double numeric_derivative(const EnergyTerm& term, Coordinates coordinates, Index row, int c) {
  const double h = 1e-4;
  const double x = coordinates[row][c];
  const auto at = [&](double offset) {
    coordinates[row][c] = x + offset;
    return term.energy(coordinates);
  };
  return (8.0 * (at(h) - at(-h)) - (at(2 * h) - at(-2 * h))) / (12.0 * h);
}

// Relative error of the analytic gradient over all rows, as a vector norm.
double relative_error(const EnergyTerm& term, const Coordinates& coordinates) {
  Gradient analytic = zero_rows(coordinates.size());
  term.add_gradient(coordinates, analytic);
  double diff = 0.0;
  double size = 0.0;
  for (Index row = 0; row < coordinates.size(); ++row) {
    for (int c = 0; c < 3; ++c) {
      const double numeric = numeric_derivative(term, coordinates, row, c);
      diff += (analytic[row][c] - numeric) * (analytic[row][c] - numeric);
      size += analytic[row][c] * analytic[row][c];
    }
  }
  EXPECT_GT(size, 1e-8) << "geometry too close to a stationary point to test";
  return std::sqrt(diff / size);
}

std::vector<Case> cases() {
  const double pi = std::numbers::pi;
  // Plain variables, not a structured binding: the lambdas below capture them, which clang 14
  // does not allow for bindings.
  const Index a = kRows[0], b = kRows[1], c = kRows[2], d = kRows[3];
  const std::vector<Vec3> pair{{0.0, 0.0, 0.0}, {1.6, 0.4, -0.3}};
  const std::vector<Vec3> far_pair{{0.0, 0.0, 0.0}, {3.4, 0.8, -0.6}};
  const std::vector<Vec3> bent{{1.2, 0.0, 0.0}, {0.0, 0.0, 0.0}, {-0.5, 1.1, 0.0}};
  const double s = std::sin(179.0 * pi / 180.0);
  const double co = std::cos(179.0 * pi / 180.0);
  const std::vector<Vec3> at_179{{1.1, 0.0, 0.0}, {0.0, 0.0, 0.0}, {1.3 * co, 1.3 * s, 0.0}};
  const std::vector<Vec3> chain{{0.2, 1.2, 0.3}, {0.0, 0.0, 0.0}, {1.5, 0.0, 0.0}, {1.8, 0.6, 1.1}};
  const std::vector<Vec3> pyramid{
      {0.0, 0.0, 0.35}, {1.1, 0.0, 0.0}, {-0.5, 0.95, 0.0}, {-0.5, -0.95, 0.0}};
  // About 2° from a T (j and k on one line through the centre) and from three right angles,
  // where the inversion term leaves parts out.
  const std::vector<Vec3> near_t{
      {0.0, 0.0, 0.0}, {1.42, 0.0, 0.0}, {-1.42, 0.04, 0.03}, {0.1, 1.3, 0.5}};
  const std::vector<Vec3> near_right{
      {0.0, 0.0, 0.0}, {1.42, 0.0, 0.0}, {0.04, 1.42, 0.0}, {0.03, -0.02, 1.42}};
  return {
      {"HarmonicBond", [=] { return std::make_unique<HarmonicBond>(a, b, 1.33, 1059.0); }, pair,
       0.3},
      {"LennardJones", [=] { return std::make_unique<LennardJones>(a, b, 3.851, 0.105); }, far_pair,
       0.4},
      {"LennardJones short", [=] { return std::make_unique<LennardJones>(a, b, 3.5, 0.07); }, pair,
       0.3},
      {"Repulsion n 2", [=] { return std::make_unique<Repulsion>(a, b, 10.0, 2); }, pair, 0.3},
      {"Repulsion n 7", [=] { return std::make_unique<Repulsion>(a, b, 3.0, 7); }, pair, 0.3},
      {"Repulsion n -3", [=] { return std::make_unique<Repulsion>(a, b, 0.5, -3); }, pair, 0.3},
      {"PeriodicAngle n 3", [=] { return std::make_unique<PeriodicAngle>(a, b, c, 105.4, 3.0); },
       bent, 0.25},
      {"PeriodicAngle n 4", [=] { return std::make_unique<PeriodicAngle>(a, b, c, 80.2, 4.0); },
       bent, 0.25},
      {"FourierAngle",
       [=] { return std::make_unique<FourierAngle>(a, b, c, 180.0, 11.0 / 32, 3.0 / 8, 9.0 / 32); },
       bent, 0.25},
      {"PeriodicAngle at 179", [=] { return std::make_unique<PeriodicAngle>(a, b, c, 105.4, 4.0); },
       at_179, 0.0},
      {"FourierAngle at 179",
       [=] { return std::make_unique<FourierAngle>(a, b, c, 180.0, 11.0 / 32, 3.0 / 8, 9.0 / 32); },
       at_179, 0.0},
      {"Torsion n 3", [=] { return std::make_unique<Torsion>(a, b, c, d, pi, 3.0, 2.119); }, chain,
       0.3},
      {"Torsion n 2", [=] { return std::make_unique<Torsion>(a, b, c, d, pi, 2.0, 5.0); }, chain,
       0.3},
      {"Torsion n 6", [=] { return std::make_unique<Torsion>(a, b, c, d, 0.0, 6.0, 1.0); }, chain,
       0.3},
      {"Inversion trigonal",
       [=] { return std::make_unique<Inversion>(a, b, c, d, 1.0, -1.0, 0.0, 6.0); }, pyramid, 0.15},
      {"Inversion general",
       [=] { return std::make_unique<Inversion>(a, b, c, d, 0.5, 0.3, 0.2, 2.0); }, pyramid, 0.15},
      {"Inversion phosphorus next to a T",
       [=] {
         return std::make_unique<Inversion>(a, b, c, d, 12.08079, -3.72982, -11.93509, 1.08449);
       },
       near_t, 0.002},
      {"Inversion trigonal next to a T",
       [=] { return std::make_unique<Inversion>(a, b, c, d, 1.0, -1.0, 0.0, 6.0); }, near_t, 0.002},
      {"Inversion phosphorus next to right angles",
       [=] {
         return std::make_unique<Inversion>(a, b, c, d, 12.08079, -3.72982, -11.93509, 1.08449);
       },
       near_right, 0.002},
      {"Inversion trigonal next to right angles",
       [=] { return std::make_unique<Inversion>(a, b, c, d, 1.0, -1.0, 0.0, 6.0); }, near_right,
       0.002},
  };
}

TEST(TermGradients, AgreeWithCentralDifferences) {
  std::mt19937_64 random(20240611);
  for (const Case& term_case : cases()) {
    SCOPED_TRACE(term_case.name);
    const std::unique_ptr<EnergyTerm> term = term_case.make();
    std::uniform_real_distribution<double> jitter(-term_case.jitter, term_case.jitter);
    const int geometries = term_case.jitter > 0.0 ? 20 : 1;
    for (int g = 0; g < geometries; ++g) {
      // Rows of other atoms hold far-away points that the term must not read.
      Coordinates coordinates(6, Vec3{50.0, -50.0, 50.0});
      for (std::size_t n = 0; n < term_case.base.size(); ++n)
        for (int c = 0; c < 3; ++c)
          coordinates[kRows[n]][c] = term_case.base[n][c] + jitter(random);
      EXPECT_LE(relative_error(*term, coordinates), 1e-6) << "geometry " << g;

      // Nothing lands in the rows of other atoms.
      Gradient gradient = zero_rows(6);
      term->add_gradient(coordinates, gradient);
      EXPECT_EQ(gradient[0], (Vec3{0.0, 0.0, 0.0}));
      EXPECT_EQ(gradient[3], (Vec3{0.0, 0.0, 0.0}));
    }
  }
}

}  // namespace
}  // namespace varnu::ff
