/*
 * Pins the energy and gradient of the HarmonicBond, LennardJones and Repulsion pair terms against
 * hand-worked values, and integer_power against repeated squaring. Each term reads two coordinate
 * rows by index and adds its gradient into the caller's rows. The tests therefore cover
 * accumulation, rows left untouched, coincident atoms, same_atoms matching, force_constant, and
 * the fatal index checks together with what is already written when they fire.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "ff/bonds.hpp"
#include "ff/nonbonded.hpp"
#include "ff/term_testing.hpp"
#include "support.hpp"

namespace varnu::ff {
namespace {

using testing::all_nan;
using testing::expect_rows_eq;
using testing::zero_rows;

// Two atoms 1.5 apart along x.
const Coordinates kOnAxis{{0.0, 0.0, 0.0}, {1.5, 0.0, 0.0}};

TEST(PairTerms, HarmonicBondStretchedAlongAxis) {
  // A stretch of 0.5 with k = 1000 gives 1000 × 0.25 / 2 = 125, and gradient rows of ∓k × 0.5 =
  // ∓500 along the bond.
  const HarmonicBond bond(0, 1, 1.0, 1000.0);
  EXPECT_DOUBLE_EQ(bond.energy(kOnAxis), 125.0);

  Gradient gradient = zero_rows(2);
  bond.add_gradient(kOnAxis, gradient);
  expect_rows_eq(gradient, Gradient{{-500.0, 0.0, 0.0}, {500.0, 0.0, 0.0}});

  // Adds to what the rows hold.
  Gradient preloaded{{1.0, 2.0, 3.0}, {4.0, 5.0, 6.0}};
  // The same ±500 lands on top of the values already in the rows.
  bond.add_gradient(kOnAxis, preloaded);
  expect_rows_eq(preloaded, Gradient{{-499.0, 2.0, 3.0}, {504.0, 5.0, 6.0}});
}

// Rows 0 and 2 hold marker values that the bond between rows 3 and 1 must leave alone.
TEST(PairTerms, GradientTouchesOnlyItsOwnRows) {
  const Coordinates coordinates{{9.0, 9.0, 9.0}, {0.0, 0.0, 0.0}, {7.0, 7.0, 7.0}, {1.5, 0.0, 0.0}};
  const HarmonicBond bond(3, 1, 1.0, 1000.0);
  Gradient gradient{{1.0, 1.0, 1.0}, {0.0, 0.0, 0.0}, {2.0, 2.0, 2.0}, {0.0, 0.0, 0.0}};
  // Applied twice, each row gets 2 × 500.
  bond.add_gradient(coordinates, gradient);
  bond.add_gradient(coordinates, gradient);
  expect_rows_eq(
      gradient,
      Gradient{{1.0, 1.0, 1.0}, {-1000.0, 0.0, 0.0}, {2.0, 2.0, 2.0}, {1000.0, 0.0, 0.0}});
}

TEST(PairTerms, LennardJonesAtAndBeyondTheMinimum) {
  // From the values below, x is the distance of the minimum and d its depth: the energy is
  // d((x/r)¹² − 2(x/r)⁶).
  const LennardJones term(0, 1, 3.0, 0.2);
  const Coordinates at_minimum{{0.0, 0.0, 0.0}, {0.0, 3.0, 0.0}};
  EXPECT_DOUBLE_EQ(term.energy(at_minimum), -0.2);
  Gradient gradient = zero_rows(2);
  term.add_gradient(at_minimum, gradient);
  expect_rows_eq(gradient, zero_rows(2));

  const Coordinates beyond{{0.0, 0.0, 0.0}, {4.0, 0.0, 0.0}};
  // At r = 4, x/r = 0.75.
  EXPECT_DOUBLE_EQ(term.energy(beyond), 0.2 * (std::pow(0.75, 12) - 2.0 * std::pow(0.75, 6)));
  EXPECT_LT(term.energy(beyond), 0.0);
  // g is dE/dr divided by r, so the rows get ∓g times the separation of 4.
  const double g = 0.2 * (12.0 * std::pow(3.0, 6) / std::pow(4.0, 8) -
                          12.0 * std::pow(3.0, 12) / std::pow(4.0, 14));
  term.add_gradient(beyond, gradient);
  EXPECT_DOUBLE_EQ(gradient[0][0], -4.0 * g);
  EXPECT_DOUBLE_EQ(gradient[1][0], 4.0 * g);
  // Components off the bond axis stay exactly zero.
  EXPECT_EQ(gradient[0][1], 0.0);
  EXPECT_EQ(gradient[1][2], 0.0);
}

TEST(PairTerms, RepulsionForPositiveZeroAndNegativeExponents) {
  const Coordinates apart{{0.0, 0.0, 0.0}, {2.0, 0.0, 0.0}};
  struct Case {
    std::int32_t n;
    double energy;
    double row_i_x;
  };
  // With c = 10 at r = 2, the energy is c/rⁿ: n = 2 gives 2.5, n = −2 gives 40 and n = 0 gives 10.
  // Row i's x is n·c/rⁿ⁺¹, which is 2.5, −40 and 0.
  for (const Case& c : {Case{2, 2.5, 2.5}, Case{-2, 40.0, -40.0}, Case{0, 10.0, 0.0}}) {
    SCOPED_TRACE(c.n);
    const Repulsion term(0, 1, 10.0, c.n);
    EXPECT_DOUBLE_EQ(term.energy(apart), c.energy);
    Gradient gradient = zero_rows(2);
    term.add_gradient(apart, gradient);
    expect_rows_eq(gradient, Gradient{{c.row_i_x, 0.0, 0.0}, {-c.row_i_x, 0.0, 0.0}});
  }
}

// Results must equal the stated products exactly, for example r⁵ as r·(r²)² and r⁻⁶ as the
// reciprocal of r⁶. Only large exponents such as 37 are checked against pow within a tolerance.
TEST(PairTerms, IntegerPowerIsRepeatedSquaring) {
  const double r = 1.1;
  EXPECT_EQ(integer_power(r, 0), 1.0);
  EXPECT_EQ(integer_power(r, 1), r);
  EXPECT_EQ(integer_power(r, 5), r * ((r * r) * (r * r)));
  EXPECT_EQ(integer_power(r, 6), (r * r) * ((r * r) * (r * r)));
  EXPECT_EQ(integer_power(r, -6), 1.0 / ((r * r) * ((r * r) * (r * r))));
  EXPECT_NEAR(integer_power(r, 37), std::pow(r, 37), 1e-13 * std::pow(r, 37));
  // |n| of the most negative exponent does not overflow.
  EXPECT_EQ(integer_power(1.0, std::numeric_limits<std::int32_t>::min()), 1.0);
  // 2 to the power −2³¹ underflows to 0.
  EXPECT_EQ(integer_power(2.0, std::numeric_limits<std::int32_t>::min()), 0.0);
}

// Atoms at one point: zero distance, with the outcome depending on the term and the exponent's
// sign.
TEST(PairTerms, BothAtomsOnOnePoint) {
  const double inf = std::numeric_limits<double>::infinity();
  const Coordinates same_point{{0.5, 0.5, 0.5}, {0.5, 0.5, 0.5}};
  struct Case {
    std::string name;
    std::shared_ptr<EnergyTerm> term;
    double energy;  // NaN for a NaN energy
    bool nan_gradient;
  };
  const std::vector<Case> cases{
      {"bond", std::make_shared<HarmonicBond>(0, 1, 1.2, 700.0), 700.0 * 1.2 * 1.2 / 2.0, true},
      {"lj", std::make_shared<LennardJones>(0, 1, 3.0, 0.2), NAN, true},
      {"rep n 2", std::make_shared<Repulsion>(0, 1, 10.0, 2), inf, true},
      {"rep n 3 c<0", std::make_shared<Repulsion>(0, 1, -10.0, 3), -inf, true},
      {"rep n 2 c 0", std::make_shared<Repulsion>(0, 1, 0.0, 2), NAN, true},
      {"rep n 0", std::make_shared<Repulsion>(0, 1, 10.0, 0), 10.0, true},
      {"rep n -1", std::make_shared<Repulsion>(0, 1, 10.0, -1), 0.0, true},
      {"rep n -2", std::make_shared<Repulsion>(0, 1, 10.0, -2), 0.0, false},
      {"rep n -5", std::make_shared<Repulsion>(0, 1, 10.0, -5), 0.0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double energy = c.term->energy(same_point);
    // The expected NaN is tested with isnan, since NaN never equals itself.
    if (std::isnan(c.energy)) {
      EXPECT_TRUE(std::isnan(energy)) << energy;
    } else {
      EXPECT_DOUBLE_EQ(energy, c.energy);
    }
    Gradient gradient = zero_rows(2);
    c.term->add_gradient(same_point, gradient);
    if (c.nan_gradient) {
      EXPECT_TRUE(all_nan(gradient));
    } else {
      expect_rows_eq(gradient, zero_rows(2));
    }
  }
  // An index paired with itself lands on one row.
  const HarmonicBond self(1, 1, 1.0, 10.0);
  // A zero length gives k·r0²/2 = 10 × 1 / 2 = 5.
  EXPECT_DOUBLE_EQ(self.energy(same_point), 5.0);
  Gradient gradient = zero_rows(2);
  self.add_gradient(same_point, gradient);
  // Row 1 becomes NaN while row 0 stays zero.
  EXPECT_TRUE(all_nan(std::span<const Vec3>(gradient).subspan(1)));
  expect_rows_eq(std::span<const Vec3>(gradient).first(1), zero_rows(1));
}

// A match needs exactly two indices equal to the pair in either order; other lengths, repeats and
// other atoms fail, while a self pair matches {4, 4}.
TEST(PairTerms, SameAtomsIsUnorderedPairEquality) {
  const std::vector<std::shared_ptr<EnergyTerm>> terms{
      std::make_shared<HarmonicBond>(3, 7, 1.0, 1.0),
      std::make_shared<LennardJones>(3, 7, 1.0, 1.0), std::make_shared<Repulsion>(3, 7, 1.0, 2)};
  for (const auto& term : terms) {
    EXPECT_TRUE(term->same_atoms({3, 7}));
    EXPECT_TRUE(term->same_atoms({7, 3}));
    EXPECT_FALSE(term->same_atoms({3}));
    EXPECT_FALSE(term->same_atoms({3, 7, 3}));
    EXPECT_FALSE(term->same_atoms({3, 3}));
    EXPECT_FALSE(term->same_atoms({}));
    EXPECT_FALSE(term->same_atoms({3, 8}));
  }
  EXPECT_TRUE(HarmonicBond(4, 4, 1.0, 1.0).same_atoms({4, 4}));
}

TEST(PairTerms, ForceConstantIsTheParameterUnchanged) {
  // k, d and c respectively are returned without scaling.
  EXPECT_EQ(HarmonicBond(0, 1, 1.1, 712.5).force_constant(), 712.5);
  EXPECT_EQ(LennardJones(0, 1, 3.8, 0.105).force_constant(), 0.105);
  EXPECT_EQ(Repulsion(0, 1, -3.25, 2).force_constant(), -3.25);
}

TEST(PairTerms, IndexChecks) {
  const Coordinates two{{0.0, 0.0, 0.0}, {1.0, 0.0, 0.0}};
  // i is checked before j, and before any arithmetic.
  EXPECT_FATAL(HarmonicBond(5, 9, 1.0, 1.0).energy(two),
               "index out of bounds: the len is 2 but the index is 5");
  EXPECT_FATAL(LennardJones(0, 2, 1.0, 1.0).energy(two),
               "index out of bounds: the len is 2 but the index is 2");
  // Only row i's check is what fires here, and the rows are still zero afterwards.
  Gradient gradient = zero_rows(2);
  EXPECT_FATAL(Repulsion(2, 0, 1.0, 2).add_gradient(two, gradient),
               "index out of bounds: the len is 2 but the index is 2");
  expect_rows_eq(gradient, zero_rows(2));

  // Each gradient row is checked just before it is written: row i is already in.
  Gradient short_gradient = zero_rows(1);
  // r = 1 and r0 = 0.5 with k = 2 give −1 on row 0 before row 1 is found to be out of range.
  EXPECT_FATAL(HarmonicBond(0, 1, 0.5, 2.0).add_gradient(two, short_gradient),
               "index out of bounds: the len is 1 but the index is 1");
  expect_rows_eq(short_gradient, Gradient{{-1.0, 0.0, 0.0}});
}

}  // namespace
}  // namespace varnu::ff
