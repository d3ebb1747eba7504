/*
 * Checks the two angle terms, PeriodicAngle and FourierAngle, on the angle θ at the centre atom j
 * between the arms to i and k. It covers their energies, the gradient rows each add_gradient call
 * adds onto what is already there, and agreement of θ with the shared angle function. It also
 * covers straight lines, where the energy stays finite and nothing is added, and undefined angles,
 * where everything becomes NaN. The remaining cases cover same_atoms, the accessors and the fatal
 * bound checks, including how far the gradient writes get before a check fails.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "ff/angles.hpp"
#include "ff/term_testing.hpp"
#include "support.hpp"

namespace varnu::ff {
namespace {

using testing::all_nan;
using testing::expect_rows_eq;
using testing::expect_rows_near;
using testing::zero_rows;

// The arms run from the centre (row 1) along x to row 0 and along y to row 2, so θ = π/2.
const Coordinates kRightAngle{{1.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, {0.0, 1.0, 0.0}};

// The Fourier coefficients of a natural angle with cos θ0 = -1/3.
FourierAngle tetrahedral(double k_theta) {
  // From cos θ0 = -1/3: c2 = 1/(4 sin²θ0) = 9/32, c1 = -4 c2 cos θ0 = 3/8 and c0 = c2(2cos²θ0 + 1)
  // = 11/32. With E = k(c0 + c1 cos θ + c2 cos 2θ), these give E = 0 at θ0: 11/32 − 4/32 − 7/32.
  return FourierAngle(0, 1, 2, k_theta, 11.0 / 32.0, 3.0 / 8.0, 9.0 / 32.0);
}

TEST(AngleTerms, PeriodicAngleAtARightAngle) {
  const PeriodicAngle term(0, 1, 2, 100.0, 3.0);
  // E = (k/n²)(1 − cos nθ) = (100/9)(1 − cos 3π/2) = 100/9.
  EXPECT_NEAR(term.energy(kRightAngle), 100.0 / 9.0, 1e-12);
  Gradient gradient = zero_rows(3);
  term.add_gradient(kRightAngle, gradient);
  const double t = 100.0 / 3.0;
  // dE/dθ = (k/n) sin nθ = -100/3. Moving i towards k (+y) shrinks θ by 1 per unit arm length, so
  // row i gets -t·(0, -1, 0) = (0, t, 0). Row j is minus the sum of rows i and k.
  expect_rows_near(gradient, Gradient{{0.0, t, 0.0}, {-t, -t, 0.0}, {t, 0.0, 0.0}}, 1e-12);
  // A second call adds the same again.
  term.add_gradient(kRightAngle, gradient);
  expect_rows_near(gradient, Gradient{{0.0, 2 * t, 0.0}, {-2 * t, -2 * t, 0.0}, {2 * t, 0.0, 0.0}},
                   1e-12);

  // Longer arms: same energy, the arm-length factors show in the rows.
  const Coordinates stretched{{2.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, {0.0, 3.0, 0.0}};
  EXPECT_NEAR(term.energy(stretched), 100.0 / 9.0, 1e-12);
  gradient = zero_rows(3);
  term.add_gradient(stretched, gradient);
  // Arms of length 2 and 3 divide ∂θ/∂p by their lengths: t/2 = 50/3 on row i and t/3 = 100/9 on
  // row k.
  expect_rows_near(
      gradient,
      Gradient{{0.0, 50.0 / 3.0, 0.0}, {-100.0 / 9.0, -50.0 / 3.0, 0.0}, {100.0 / 9.0, 0.0, 0.0}},
      1e-12);
}

TEST(AngleTerms, PeriodicAngleAtItsMinimum) {
  // At θ = 2π/3 with n = 3, cos nθ = 1 and sin nθ = 0, so both energy and gradient vanish.
  // Rounding in cos(2π) is why a tolerance is used.
  const double c = std::cos(2.0 * std::numbers::pi / 3.0);
  const double s = std::sin(2.0 * std::numbers::pi / 3.0);
  const Coordinates at_120{{1.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, {c, s, 0.0}};
  const PeriodicAngle term(0, 1, 2, 100.0, 3.0);
  EXPECT_NEAR(term.energy(at_120), 0.0, 1e-13);
  Gradient gradient = zero_rows(3);
  term.add_gradient(at_120, gradient);
  expect_rows_near(gradient, zero_rows(3), 1e-12);
}

TEST(AngleTerms, FourierAngle) {
  const FourierAngle term = tetrahedral(200.0);
  const Coordinates at_natural{
      {1.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, {-1.0 / 3.0, std::sqrt(8.0) / 3.0, 0.0}};
  EXPECT_NEAR(term.energy(at_natural), 0.0, 1e-12);

  // 200(11/32 + 0 − 9/32) = 12.5. dE/dθ = 200(−c1 sin θ − 2c2 sin 2θ) = −75, which gives rows of
  // ±75 as in the periodic case.
  EXPECT_NEAR(term.energy(kRightAngle), 12.5, 1e-12);
  Gradient gradient = zero_rows(3);
  term.add_gradient(kRightAngle, gradient);
  expect_rows_near(gradient, Gradient{{0.0, 75.0, 0.0}, {-75.0, -75.0, 0.0}, {75.0, 0.0, 0.0}},
                   1e-12);

  // With only c1 the energy is cos θ and the rows are exactly ∂cos θ/∂p.
  const FourierAngle cosine(0, 1, 2, 1.0, 0.0, 1.0, 0.0);
  gradient = zero_rows(3);
  cosine.add_gradient(kRightAngle, gradient);
  expect_rows_eq(gradient, Gradient{{0.0, 1.0, 0.0}, {-1.0, -1.0, 0.0}, {1.0, 0.0, 0.0}});

  // A constant energy has no gradient.
  const FourierAngle constant(0, 1, 2, 50.0, 1.0, 0.0, 0.0);
  // Only c0 = 1 is set, so E = 50·1 at any bent geometry.
  const Coordinates bent{{1.2, 0.1, 0.0}, {0.0, 0.0, 0.3}, {-0.4, 1.0, 0.2}};
  EXPECT_DOUBLE_EQ(constant.energy(bent), 50.0);
  gradient = zero_rows(3);
  constant.add_gradient(bent, gradient);
  expect_rows_near(gradient, zero_rows(3), 1e-12);
}

TEST(AngleTerms, ThetaIsTheSharedAngle) {
  // The terms compute θ themselves; it must be `angle` bit for bit, straight lines included.
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> place(-2.0, 2.0);
  // The first two geometries are straight lines. The other 50 are random but reproducible because
  // of the fixed seed 7.
  std::vector<Coordinates> geometries{{{0.0, 0.0, 0.0}, {1.0, 1.0, 1.0}, {2.0, 2.0, 2.0}},
                                      {{-0.63, -0.63, -0.63}, {0.0, 0.0, 0.0}, {0.84, 0.84, 0.84}}};
  for (int g = 0; g < 50; ++g) {
    Coordinates c(3);
    for (Vec3& p : c) p = {place(random), place(random), place(random)};
    geometries.push_back(c);
  }
  const PeriodicAngle term(0, 1, 2, 9.0, 1.0);
  for (const Coordinates& c : geometries) {
    const double theta = angle(0, 1, 2, c);
    // EXPECT_EQ demands the same bits, so the term must compute this exact expression in this
    // order from angle's θ.
    EXPECT_EQ(term.energy(c), (9.0 / (1.0 * 1.0)) * (1.0 - std::cos(1.0 * theta)));
  }
}

TEST(AngleTerms, StraightLinesGiveFiniteEnergyAndZeroGradient) {
  struct Geometry {
    std::string name;
    Coordinates coordinates;
  };
  // On each line 1 - D²/(A·B) rounds to zero or below; on the diagonal the cosine rounds beyond -1.
  const std::vector<Geometry> lines{
      {"axis", {{-1.16, 0.0, 0.0}, {0.0, 0.0, 0.0}, {1.16, 0.0, 0.0}}},
      {"diagonal", {{0.0, 0.0, 0.0}, {1.0, 1.0, 1.0}, {2.0, 2.0, 2.0}}},
      {"below zero", {{-0.63, -0.63, -0.63}, {0.0, 0.0, 0.0}, {0.84, 0.84, 0.84}}},
      {"folded back", {{1.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, {2.0, 0.0, 0.0}}},
  };
  const PeriodicAngle periodic(0, 1, 2, 100.0, 4.0);
  const FourierAngle constant(0, 1, 2, 50.0, 1.0, 0.0, 0.0);
  const FourierAngle fourier = tetrahedral(200.0);
  for (const Geometry& line : lines) {
    SCOPED_TRACE(line.name);
    // On a line θ = π, and with n = 4, cos 4π = 1, so the periodic energy is 0.
    EXPECT_NEAR(periodic.energy(line.coordinates), 0.0, 1e-12);
    EXPECT_DOUBLE_EQ(constant.energy(line.coordinates), 50.0);
    EXPECT_TRUE(std::isfinite(fourier.energy(line.coordinates)));
    for (const EnergyTerm* term :
         {static_cast<const EnergyTerm*>(&periodic), static_cast<const EnergyTerm*>(&constant),
          static_cast<const EnergyTerm*>(&fourier)}) {
      // The rows are nonzero and compared exactly. This proves add_gradient leaves every row
      // unchanged on a line: no NaN and no infinity is added.
      Gradient gradient{{1.0, 2.0, 3.0}, {4.0, 5.0, 6.0}, {7.0, 8.0, 9.0}};
      term->add_gradient(line.coordinates, gradient);
      expect_rows_eq(gradient, Gradient{{1.0, 2.0, 3.0}, {4.0, 5.0, 6.0}, {7.0, 8.0, 9.0}});
    }
  }
  // Nearly straight with a tiny positive radicand: the ordinary path, finite.
  const Coordinates nearly{{-0.09000000000000001, -0.63, -0.09000000000000001},
                           {0.0, 0.0, 0.0},
                           {0.08000000000000002, 0.5599999999999999, 0.08000000000000002}};
  Gradient gradient = zero_rows(3);
  periodic.add_gradient(nearly, gradient);
  for (const Vec3& row : gradient)
    for (double v : row) EXPECT_TRUE(std::isfinite(v));
}

TEST(AngleTerms, UndefinedAnglesGiveNaN) {
  // Row i sits on the centre, so that arm has zero length.
  const Coordinates zero_arm{{0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, {1.0, 0.0, 0.0}};
  const Coordinates bent{{1.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, {-0.3, 1.0, 0.0}};
  struct Case {
    std::string name;
    std::shared_ptr<EnergyTerm> term;
    Coordinates coordinates;
  };
  const std::vector<Case> cases{
      {"periodic, zero arm", std::make_shared<PeriodicAngle>(0, 1, 2, 100.0, 3.0), zero_arm},
      {"fourier, zero arm", std::make_shared<FourierAngle>(0, 1, 2, 50.0, 1.0, 0.0, 0.0), zero_arm},
      {"periodic, end index is the centre", std::make_shared<PeriodicAngle>(0, 0, 1, 100.0, 3.0),
       Coordinates{{0.0, 0.0, 0.0}, {1.0, 0.0, 0.0}}},
      {"periodic, n 0", std::make_shared<PeriodicAngle>(0, 1, 2, 100.0, 0.0), bent},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(std::isnan(c.term->energy(c.coordinates)));
    Gradient gradient = zero_rows(c.coordinates.size());
    c.term->add_gradient(c.coordinates, gradient);
    // Every row of the gradient must become NaN, including the rows of the two-row case.
    EXPECT_TRUE(all_nan(gradient));
  }
}

TEST(AngleTerms, SameAtomsComparesSets) {
  const PeriodicAngle periodic(4, 2, 9, 1.0, 3.0);
  const FourierAngle fourier(4, 2, 9, 1.0, 0.0, 1.0, 0.0);
  for (const EnergyTerm* term :
       {static_cast<const EnergyTerm*>(&periodic), static_cast<const EnergyTerm*>(&fourier)}) {
    // The passing cases require the same number of indices and the same set of values. {4, 2, 9,
    // 9} fails on count alone, and {4, 2, 2} fails because 9 is missing.
    EXPECT_TRUE(term->same_atoms({4, 2, 9}));
    EXPECT_TRUE(term->same_atoms({9, 2, 4}));
    EXPECT_TRUE(term->same_atoms({2, 4, 9}));
    EXPECT_FALSE(term->same_atoms({4, 2}));
    EXPECT_FALSE(term->same_atoms({4, 2, 9, 9}));
    EXPECT_FALSE(term->same_atoms({4, 2, 2}));
    EXPECT_FALSE(term->same_atoms({4, 2, 8}));
  }
  // Repeated indices count once.
  EXPECT_TRUE(PeriodicAngle(4, 2, 2, 1.0, 3.0).same_atoms({2, 4, 4}));
  EXPECT_FALSE(PeriodicAngle(4, 2, 2, 1.0, 3.0).same_atoms({2, 4, 5}));
}

TEST(AngleTerms, ForceConstantAndIndices) {
  const PeriodicAngle periodic(4, 2, 9, 123.5, 3.0);
  const FourierAngle fourier(5, 3, 1, 77.25, 0.1, 0.2, 0.3);
  EXPECT_EQ(periodic.force_constant(), 123.5);
  EXPECT_EQ(fourier.force_constant(), 77.25);
  // The base class accessors return the constructor's i, j and k in the order given.
  const AngleTerm& angle = fourier;
  EXPECT_EQ(angle.i(), 5u);
  EXPECT_EQ(angle.j(), 3u);
  EXPECT_EQ(angle.k(), 1u);
}

TEST(AngleTerms, IndexChecks) {
  EXPECT_FATAL(PeriodicAngle(0, 1, 3, 1.0, 3.0).energy(kRightAngle),
               "index out of bounds: the len is 3 but the index is 3");
  Gradient gradient = zero_rows(3);
  // Index i = 5 is reported rather than k = 4, so i is checked before k.
  EXPECT_FATAL(FourierAngle(5, 1, 4, 1.0, 0.0, 1.0, 0.0).add_gradient(kRightAngle, gradient),
               "index out of bounds: the len is 3 but the index is 5");
  // The gradient rows are checked on a straight line too, where nothing is added.
  const Coordinates line{{-1.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, {1.0, 0.0, 0.0}};
  Gradient short_gradient = zero_rows(2);
  // The line adds nothing, so short_gradient is still all zeros when the next case runs.
  EXPECT_FATAL(PeriodicAngle(0, 1, 2, 1.0, 4.0).add_gradient(line, short_gradient),
               "index out of bounds: the len is 2 but the index is 2");
  // Rows are written one by one, each after its own check.
  EXPECT_FATAL(FourierAngle(0, 1, 2, 1.0, 0.0, 1.0, 0.0).add_gradient(kRightAngle, short_gradient),
               "index out of bounds: the len is 2 but the index is 2");
  // Rows 0 and 1 already hold the cosine term's rows from the right-angle case when row 2 fails
  // its check.
  expect_rows_eq(short_gradient, Gradient{{0.0, 1.0, 0.0}, {-1.0, -1.0, 0.0}});
}

}  // namespace
}  // namespace varnu::ff
