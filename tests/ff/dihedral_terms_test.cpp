#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "ff/dihedrals.hpp"
#include "ff/term_testing.hpp"
#include "support.hpp"

namespace varnu::ff {
namespace {

using testing::all_nan;
using testing::expect_rows_eq;
using testing::expect_rows_near;
using testing::zero_rows;

constexpr double kPi = std::numbers::pi;

// i, j, k, l with phi = π/2.
const Coordinates kPerpendicular{
    {0.0, 1.0, 0.0}, {0.0, 0.0, 0.0}, {1.5, 0.0, 0.0}, {1.5, 0.0, 1.0}};

TEST(TorsionTerm, PerpendicularPlanes) {
  const Torsion term(0, 1, 2, 3, kPi, 3.0, 2.0);
  EXPECT_NEAR(term.energy(kPerpendicular), 1.0, 1e-12);
  Gradient gradient = zero_rows(4);
  term.add_gradient(kPerpendicular, gradient);
  const Gradient expected{{0.0, 0.0, -3.0}, {0.0, 0.0, 3.0}, {0.0, 3.0, 0.0}, {0.0, -3.0, 0.0}};
  expect_rows_near(gradient, expected, 1e-12);
  // Adds, and touches no other row.
  Gradient wider = zero_rows(6);
  wider[4] = {1.0, 1.0, 1.0};
  const Coordinates shifted{{7.0, 7.0, 7.0},   kPerpendicular[0], kPerpendicular[1],
                            kPerpendicular[2], {8.0, 8.0, 8.0},   kPerpendicular[3]};
  const Torsion moved(1, 2, 3, 5, kPi, 3.0, 2.0);
  moved.add_gradient(shifted, wider);
  moved.add_gradient(shifted, wider);
  expect_rows_near(wider,
                   Gradient{{0.0, 0.0, 0.0},
                            {0.0, 0.0, -6.0},
                            {0.0, 0.0, 6.0},
                            {0.0, 6.0, 0.0},
                            {1.0, 1.0, 1.0},
                            {0.0, -6.0, 0.0}},
                   1e-12);
}

TEST(TorsionTerm, PlanarArrangements) {
  const Torsion term(0, 1, 2, 3, kPi, 3.0, 2.0);
  // cis: phi is exactly 0, so exactly nothing is added.
  const Coordinates cis{{1.0, 1.0, 0.0}, {0.0, 0.0, 0.0}, {1.5, 0.0, 0.0}, {2.5, 1.0, 0.0}};
  EXPECT_NEAR(term.energy(cis), 1.0 * (1.0 - std::cos(3.0 * kPi)), 1e-12);
  Gradient gradient = zero_rows(4);
  term.add_gradient(cis, gradient);
  expect_rows_eq(gradient, zero_rows(4));

  // trans: phi = ±π.
  const Coordinates trans{{1.0, 1.0, 0.0}, {0.0, 0.0, 0.0}, {1.5, 0.0, 0.0}, {2.5, -1.0, 0.0}};
  EXPECT_NEAR(term.energy(trans), 1.0 * (1.0 - std::cos(3.0 * kPi) * std::cos(3.0 * kPi)), 1e-12);
  term.add_gradient(trans, gradient);
  expect_rows_near(gradient, zero_rows(4), 1e-12);

  // n = 0 is flat wherever phi is defined.
  const Torsion flat(0, 1, 2, 3, 0.7, 0.0, 5.0);
  EXPECT_EQ(flat.energy(kPerpendicular), 0.0);
  gradient = zero_rows(4);
  flat.add_gradient(kPerpendicular, gradient);
  expect_rows_eq(gradient, zero_rows(4));
}

TEST(TorsionTerm, SignConventionDoesNotChangeResults) {
  // Mirroring the chain flips the sign of phi; energy and gradient follow the mirror.
  const Coordinates chain{{0.3, 1.1, 0.2}, {0.0, 0.0, 0.0}, {1.5, 0.1, 0.0}, {1.9, -0.4, 1.0}};
  Coordinates mirrored = chain;
  for (Vec3& p : mirrored) p[2] = -p[2];
  const Torsion term(0, 1, 2, 3, 0.0, 2.0, 4.0);
  EXPECT_NEAR(term.energy(chain), term.energy(mirrored), 1e-12);
  Gradient g = zero_rows(4);
  Gradient g_mirrored = zero_rows(4);
  term.add_gradient(chain, g);
  term.add_gradient(mirrored, g_mirrored);
  for (Vec3& row : g_mirrored) row[2] = -row[2];
  expect_rows_near(g, g_mirrored, 1e-12);
}

TEST(TorsionTerm, UndefinedDihedralGivesNaN) {
  struct Case {
    std::string name;
    Coordinates coordinates;
  };
  const std::vector<Case> cases{
      {"i, j, k on a line", {{-1.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, {1.5, 0.0, 0.0}, {1.5, 0.0, 1.0}}},
      {"j, k, l on a line", {{0.0, 1.0, 0.0}, {0.0, 0.0, 0.0}, {1.5, 0.0, 0.0}, {2.5, 0.0, 0.0}}},
      {"j on k", {{0.0, 1.0, 0.0}, {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, {1.5, 0.0, 1.0}}},
  };
  // Whatever the parameters, a zero n and v included.
  for (const Torsion& term :
       {Torsion(0, 1, 2, 3, kPi, 3.0, 2.0), Torsion(0, 1, 2, 3, 0.0, 0.0, 0.0)}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      EXPECT_TRUE(std::isnan(term.energy(c.coordinates)));
      Gradient gradient = zero_rows(4);
      term.add_gradient(c.coordinates, gradient);
      EXPECT_TRUE(all_nan(gradient));
    }
  }
}

TEST(TorsionTerm, SameAtomsComparesSetsAndForceConstantIsV) {
  const Torsion term(1, 2, 3, 4, kPi, 3.0, 2.5);
  EXPECT_TRUE(term.same_atoms({4, 3, 2, 1}));
  EXPECT_TRUE(term.same_atoms({1, 2, 3, 4, 1}));
  EXPECT_FALSE(term.same_atoms({1, 2, 3}));
  EXPECT_FALSE(term.same_atoms({1, 2, 3, 5}));
  EXPECT_FALSE(term.same_atoms({}));
  EXPECT_EQ(term.force_constant(), 2.5);
}

TEST(TorsionTerm, IndexChecks) {
  EXPECT_FATAL(Torsion(0, 1, 2, 4, kPi, 3.0, 2.0).energy(kPerpendicular),
               "index out of bounds: the len is 4 but the index is 4");
  Gradient gradient = zero_rows(4);
  EXPECT_FATAL(Torsion(0, 6, 2, 5, kPi, 3.0, 2.0).add_gradient(kPerpendicular, gradient),
               "index out of bounds: the len is 4 but the index is 6");
  expect_rows_eq(gradient, zero_rows(4));
  Gradient short_gradient = zero_rows(3);
  EXPECT_FATAL(Torsion(0, 1, 2, 3, kPi, 3.0, 2.0).add_gradient(kPerpendicular, short_gradient),
               "index out of bounds: the len is 3 but the index is 3");
  expect_rows_near(short_gradient, Gradient{{0.0, 0.0, -3.0}, {0.0, 0.0, 3.0}, {0.0, 3.0, 0.0}},
                   1e-12);
}

// Centre first, then its three neighbours.
const Coordinates kPlanar{{0.0, 0.0, 0.0}, {1.0, 0.0, 0.0}, {-0.5, 0.8, 0.0}, {-0.5, -0.9, 0.0}};
const Coordinates kPyramid{{0.0, 0.0, 0.4}, {1.0, 0.0, 0.0}, {-0.5, 1.0, 0.0}, {-0.5, -1.0, 0.0}};

TEST(InversionTerm, PlanarCentre) {
  const Inversion trigonal(0, 1, 2, 3, 1.0, -1.0, 0.0, 6.0);
  EXPECT_NEAR(trigonal.energy(kPlanar), 0.0, 1e-12);
  Gradient gradient = zero_rows(4);
  trigonal.add_gradient(kPlanar, gradient);
  expect_rows_near(gradient, zero_rows(4), 1e-12);

  const Inversion other(0, 1, 2, 3, 0.5, 0.3, 0.2, 2.0);
  EXPECT_NEAR(other.energy(kPlanar), 1.2, 1e-12);
}

TEST(InversionTerm, PyramidalCentre) {
  const Inversion term(0, 1, 2, 3, 1.0, -1.0, 0.0, 6.0);
  const double energy = term.energy(kPyramid);
  EXPECT_NEAR(energy, 2.72, 0.005);
  Gradient gradient = zero_rows(4);
  term.add_gradient(kPyramid, gradient);
  expect_rows_near(
      gradient,
      Gradient{{0.325, 0.0, 10.0}, {-1.30, 0.0, -3.25}, {0.49, -1.11, -3.38}, {0.49, 1.11, -3.38}},
      0.01);
  // Any order of the neighbours gives the same energy and the same per-atom gradient.
  std::array<Index, 3> order{1, 2, 3};
  while (std::next_permutation(order.begin(), order.end())) {
    const Inversion permuted(0, order[0], order[1], order[2], 1.0, -1.0, 0.0, 6.0);
    EXPECT_NEAR(permuted.energy(kPyramid), energy, 1e-12);
    Gradient other = zero_rows(4);
    permuted.add_gradient(kPyramid, other);
    expect_rows_near(other, gradient, 1e-10);
  }
}

// Bond a's share of the energy (a = 1, 2, 3 for the rows of j, k, l), its angle to the normal
// of the other two bonds taken by atan2, which needs no clamp.
double part_energy(const Inversion& term, const Coordinates& p, int a) {
  const int b = a % 3 + 1;
  const int c = b % 3 + 1;
  const Vec3 r_a = vec::sub(p[a], p[0]);
  const Vec3 n_a = vec::cross(vec::sub(p[b], p[0]), vec::sub(p[c], p[0]));
  const double theta = std::atan2(vec::norm(vec::cross(r_a, n_a)), vec::dot(r_a, n_a));
  return term.k_omega / 3.0 *
         (term.c0 + term.c1 * std::sin(theta) + term.c2 * std::cos(2.0 * theta));
}

// Central differences of the sum of the listed parts.
Gradient parts_gradient(const Inversion& term, Coordinates p, const std::vector<int>& parts) {
  const auto energy = [&] {
    double e = 0.0;
    for (const int a : parts) e += part_energy(term, p, a);
    return e;
  };
  const double h = 1e-6;
  Gradient out = zero_rows(4);
  for (int row = 0; row < 4; ++row) {
    for (int c = 0; c < 3; ++c) {
      const double x = p[row][c];
      p[row][c] = x + h;
      const double up = energy();
      p[row][c] = x - h;
      const double down = energy();
      p[row][c] = x;
      out[row][c] = (up - down) / (2.0 * h);
    }
  }
  return out;
}

TEST(InversionTerm, SingularPointsLeaveOutTheirParts) {
  struct Case {
    std::string name;
    Coordinates coordinates;
    std::vector<int> energy_parts;    // parts that count in the energy
    std::vector<int> gradient_parts;  // parts that add to the gradient
  };
  const std::vector<Case> cases{
      // n_l = r_j × r_k is zero: no plane, so part l counts nowhere.
      {"T-shaped",
       {{0.0, 0.0, 0.0}, {1.42, 0.0, 0.0}, {-1.42, 0.0, 0.0}, {0.0, 1.42, 0.0}},
       {1, 2},
       {1, 2}},
      {"two bonds on a line, the third out of their plane",
       {{0.0, 0.0, 0.0}, {1.0, 0.0, 0.0}, {-1.0, 0.0, 0.0}, {0.0, 1.0, 0.3}},
       {1, 2},
       {1, 2}},
      {"two bonds parallel",
       {{0.0, 0.0, 0.0}, {1.0, 0.0, 0.0}, {2.0, 0.0, 0.0}, {0.0, 1.0, 0.3}},
       {1, 2},
       {1, 2}},
      // Every bond along the normal of the other two: every u is ±1, a cusp for every part.
      {"right angles",
       {{0.0, 0.0, 0.0}, {1.42, 0.0, 0.0}, {0.0, 1.42, 0.0}, {0.0, 0.0, 1.42}},
       {1, 2, 3},
       {}},
      // u_j = 1 exactly.
      {"bond along a normal",
       {{0.0, 0.0, 0.0}, {0.0, 0.0, 1.0}, {1.0, 0.0, 0.0}, {1.0, 1.0, 0.0}},
       {1, 2, 3},
       {2, 3}},
      // u_l rounds just below -1; the energy takes θ_l = π.
      {"cosine beyond -1",
       {{0.0, 0.0, 1.0}, {1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {-1.0, -1.0, 0.0}},
       {1, 2, 3},
       {1, 2}},
  };
  // Trigonal carbon, phosphorus, and coefficients with no slope at all.
  for (const Inversion& term : {Inversion(0, 1, 2, 3, 1.0, -1.0, 0.0, 6.0),
                                Inversion(0, 1, 2, 3, 12.08079, -3.72982, -11.93509, 1.08449),
                                Inversion(0, 1, 2, 3, 1.0, 0.0, 0.0, 6.0)}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name + ", c1 " + std::to_string(term.c1));
      double expected = 0.0;
      for (const int a : c.energy_parts) expected += part_energy(term, c.coordinates, a);
      EXPECT_NEAR(term.energy(c.coordinates), expected, 1e-12);
      Gradient gradient = zero_rows(4);
      term.add_gradient(c.coordinates, gradient);
      expect_rows_near(gradient, parts_gradient(term, c.coordinates, c.gradient_parts), 1e-7);
    }
  }
  // θ = 0 or π as the arc cosine gives it: 6 (1 - sin θ_j) with sin(acos(1)) = 0 exactly.
  const Inversion trigonal(0, 1, 2, 3, 1.0, -1.0, 0.0, 6.0);
  EXPECT_NEAR(trigonal.energy(cases[4].coordinates), 6.0 - 2.0 * std::sqrt(2.0), 1e-12);
}

TEST(InversionTerm, NeighbourOnTheCentreGivesNaN) {
  // r_j is zero: parts k and l lose their plane, and part j's cosine is 0/0, which no rule
  // replaces.
  const Coordinates on_centre{
      {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, {-0.5, 1.0, 0.0}, {-0.5, -1.0, 0.2}};
  const Inversion term(0, 1, 2, 3, 1.0, -1.0, 0.0, 6.0);
  EXPECT_TRUE(std::isnan(term.energy(on_centre)));
  Gradient gradient = zero_rows(4);
  term.add_gradient(on_centre, gradient);
  EXPECT_TRUE(all_nan(gradient));
}

TEST(InversionTerm, SameAtomsNeedsTheCentreFirstAndForceConstantIsKOmega) {
  const Inversion term(1, 2, 3, 4, 1.0, -1.0, 0.0, 6.5);
  EXPECT_TRUE(term.same_atoms({1, 2, 3, 4}));
  EXPECT_TRUE(term.same_atoms({1, 4, 3, 2}));
  EXPECT_FALSE(term.same_atoms({2, 1, 3, 4}));
  EXPECT_FALSE(term.same_atoms({1, 2, 3, 4, 4}));
  EXPECT_FALSE(term.same_atoms({1, 2, 3}));
  EXPECT_FALSE(term.same_atoms({1, 2, 3, 3}));
  EXPECT_EQ(term.force_constant(), 6.5);
}

TEST(InversionTerm, IndexChecks) {
  EXPECT_FATAL(Inversion(4, 1, 2, 3, 1.0, -1.0, 0.0, 6.0).energy(kPyramid),
               "index out of bounds: the len is 4 but the index is 4");
  Gradient short_gradient = zero_rows(3);
  const Inversion term(0, 1, 2, 3, 1.0, -1.0, 0.0, 6.0);
  EXPECT_FATAL(term.add_gradient(kPyramid, short_gradient),
               "index out of bounds: the len is 3 but the index is 3");
  // Rows i, j and k were already added.
  EXPECT_NEAR(short_gradient[0][2], 10.0, 0.01);
  EXPECT_NEAR(short_gradient[2][2], -3.38, 0.01);
}

}  // namespace
}  // namespace varnu::ff
