/*
 * Builds small molecules with hand-made bonds and checks RbForceField: which terms it makes, in
 * what order, with which parameters, and the energy and gradient it returns. The field is built
 * from a Molecule's atomic numbers, bond set and non_bonded_pairs, and the tests expect one
 * HarmonicBond per bond followed by one Repulsion per non-bonded pair. energy() also stores its
 * result in energy_. Cases cover a lone atom, bond orders, water, a stretched bond, the warning
 * for elements without a tabled radius, and the gradient against central differences.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "ff/bonds.hpp"
#include "ff/nonbonded.hpp"
#include "ff/rb/core.hpp"
#include "molecule.hpp"
#include "support.hpp"

namespace varnu::ff::rb {
namespace {

using connectivity::BondedPair;
using connectivity::BondOrder;

struct BondSpec {
  Index i;
  Index j;
  // Single unless a case asks for another order.
  BondOrder order = BondOrder::Single;
};

// A molecule with hand-made connectivity: only what the RB force field reads.
Molecule make_molecule(std::vector<std::uint64_t> atomic_numbers, Coordinates coordinates,
                       std::vector<BondSpec> bonds) {
  Molecule molecule;
  molecule.atomic_numbers = std::move(atomic_numbers);
  molecule.coordinates = std::move(coordinates);
  // The partner lists follow exactly the listed bonds, so non_bonded_pairs leaves out just those
  // pairs.
  std::vector<std::vector<Index>> partners(molecule.atomic_numbers.size());
  for (const BondSpec& b : bonds) {
    BondedPair bond = BondedPair::make(b.i, b.j);
    bond.order = b.order;
    molecule.bonds.insert(bond);
    partners[b.i].push_back(b.j);
    partners[b.j].push_back(b.i);
  }
  molecule.non_bonded_pairs = NonBondedPairs(molecule.atomic_numbers.size(), partners);
  return molecule;
}

// O at the origin, both O–H bonds 0.97 Å, the H–H distance 1.5 Å.
Molecule water() {
  // Chosen so that 0.75² + y² = 0.97²; the H atoms sit at x = ±0.75, which puts them 1.5 apart.
  const double y = std::sqrt(0.97 * 0.97 - 0.75 * 0.75);
  return make_molecule({8, 1, 1}, {{0.0, 0.0, 0.0}, {-0.75, y, 0.0}, {0.75, y, 0.0}},
                       {{0, 1}, {0, 2}});
}

// Copies term n and throws if the variant holds another type, so a wrong term order fails loudly.
template <class T>
T term_at(const RbForceField& field, std::size_t n) {
  const Term term = field.terms[n];
  const auto* found = std::get_if<T>(&term);
  if (found == nullptr)
    throw std::runtime_error("term " + std::to_string(n) + " is of another type");
  return *found;
}

HarmonicBond bond_at(const RbForceField& field, std::size_t n) {
  return term_at<HarmonicBond>(field, n);
}
Repulsion repulsion_at(const RbForceField& field, std::size_t n) {
  return term_at<Repulsion>(field, n);
}

// Even with no terms the exponent defaults to 2, and the gradient still has one zero row per atom.
TEST(RbForceField, SingleAtomHasNoTermsAndZeroEnergyAndGradient) {
  Molecule molecule = make_molecule({6}, {{1.0, 2.0, 3.0}}, {});
  RbForceField field(molecule);
  EXPECT_TRUE(field.terms.empty());
  EXPECT_EQ(field.repulsion_exponent, 2);
  EXPECT_EQ(field.energy(molecule.coordinates), 0.0);
  EXPECT_EQ(field.energy_, 0.0);
  auto gradient = field.gradient(molecule.coordinates);
  ASSERT_EQ(gradient.size(), 1u);
  EXPECT_EQ(gradient[0], (Vec3{0.0, 0.0, 0.0}));
}

// r0 is the sum of the two atoms' radii whatever the bond order, so H–H at 0.62 implies 0.31 per
// H.
TEST(RbForceField, BondsGetSummedRadiiWhateverTheirOrder) {
  struct Case {
    const char* name;
    std::uint64_t z;
    BondOrder order;
    double r0;
  };
  const Case cases[] = {
      {"H-H", 1, BondOrder::Single, 0.62},
      {"C=C", 6, BondOrder::Double, 1.52},
      {"C#C", 6, BondOrder::Triple, 1.52},
  };
  for (const Case& c : cases) {
    Molecule molecule =
        make_molecule({c.z, c.z}, {{0.0, 0.0, 0.0}, {0.7, 0.0, 0.0}}, {{0, 1, c.order}});
    RbForceField field(molecule);
    ASSERT_EQ(field.terms.size(), 1u) << c.name;  // a bonded pair gets no repulsion
    const HarmonicBond& bond = bond_at(field, 0);
    EXPECT_EQ(bond.i, 0u) << c.name;
    EXPECT_EQ(bond.j, 1u) << c.name;
    EXPECT_DOUBLE_EQ(bond.r0, c.r0) << c.name;
    EXPECT_EQ(bond.k, 1000.0) << c.name;
  }
}

// The repulsion's i is the higher index, 2, and its j is 1.
TEST(RbForceField, WaterHasTwoBondsThenOneRepulsion) {
  Molecule molecule = water();
  RbForceField field(molecule);
  ASSERT_EQ(field.terms.size(), 3u);
  for (std::size_t n : {0, 1}) {
    EXPECT_DOUBLE_EQ(bond_at(field, n).r0, 0.97);
    EXPECT_EQ(bond_at(field, n).i, 0u);
  }
  EXPECT_NE(bond_at(field, 0).j, bond_at(field, 1).j);
  const Repulsion& repulsion = repulsion_at(field, 2);
  EXPECT_EQ(repulsion.i, 2u);
  EXPECT_EQ(repulsion.j, 1u);
  EXPECT_EQ(repulsion.c, 10.0);
  EXPECT_EQ(repulsion.n, 2);

  // Both bonds at rest: only the repulsion 10 / 1.5² is left.
  const double e = field.energy(molecule.coordinates);
  // 10 / 2.25 = 40/9.
  EXPECT_NEAR(e, 40.0 / 9.0, 1e-9);
  // energy() stores its result, and a second call gives the same value.
  EXPECT_EQ(field.energy_, e);
  EXPECT_EQ(field.energy(molecule.coordinates), e);
}

TEST(RbForceField, StretchedBondEnergyIsHalfKTimesTheSquaredStretch) {
  // A distance of 0.72 against r0 = 0.62 is a stretch of 0.1, and 1000 × 0.01 / 2 = 5.
  Molecule molecule = make_molecule({1, 1}, {{0.0, 0.0, 0.0}, {0.0, 0.0, 0.72}}, {{0, 1}});
  RbForceField field(molecule);
  EXPECT_NEAR(field.energy(molecule.coordinates), 5.0, 1e-9);
}

TEST(RbForceField, MissingRadiusCountsTwoAngstromAndWarnsOncePerBondEndIThenJ) {
  // Neither uranium (92) nor neptunium (93) has a tabled radius; U is bonded to Np and to H.
  Molecule molecule = make_molecule(
      {93, 92, 1}, {{0.0, 0.0, 0.0}, {4.0, 0.0, 0.0}, {4.0, 2.3, 0.0}}, {{0, 1}, {1, 2}});
  // Records the log messages written while the field is built.
  testing::CapturingLogger logger;
  RbForceField field(molecule);
  std::vector<std::string> radius_warnings;
  for (const auto& record : logger.records) {
    // rfind at position 0 tests for the prefix.
    if (record.message.rfind("Covalent radius for atom", 0) == 0) {
      EXPECT_EQ(record.level, log::Level::Warn);
      radius_warnings.push_back(record.message);
    }
  }
  // Three bond ends without a radius; within the Np-U bond Np (atom 0, i) warns before U.
  const std::string np = "Covalent radius for atom 92 is not defined. Guessing at 2 Å";
  const std::string u = "Covalent radius for atom 91 is not defined. Guessing at 2 Å";
  // The three radius-less ends are Np and U in the Np–U bond and U in the U–H bond.
  ASSERT_EQ(radius_warnings.size(), 3u);
  ASSERT_EQ(field.terms.size(), 3u);
  // Which bond comes first depends on the set's order, so the Np–U bond is told apart by its j not
  // being 2.
  for (std::size_t n = 0; n < 2; ++n) {
    const HarmonicBond& bond = bond_at(field, n);
    if (bond.j == 2) {
      // The 2 Å guess for U plus H's 0.31.
      EXPECT_DOUBLE_EQ(bond.r0, 2.31);
    } else {
      // Both ends are guessed: 2 + 2.
      EXPECT_DOUBLE_EQ(bond.r0, 4.0);
      // Its two warnings follow the U-H bond's one when that bond comes first in the set.
      EXPECT_EQ(radius_warnings[n], np);
      EXPECT_EQ(radius_warnings[n + 1], u);
    }
  }
}

TEST(RbForceField, GradientIsRebuiltOnEveryCallAndMatchesTheEnergy) {
  // A bent, stretched water so that every term pulls.
  Molecule molecule = make_molecule(
      {8, 1, 1}, {{0.1, -0.05, 0.02}, {-0.8, 0.7, 0.1}, {0.9, 0.5, -0.2}}, {{0, 1}, {0, 2}});
  RbForceField field(molecule);
  auto view = field.gradient(molecule.coordinates);
  // Copied so that the comparison does not depend on the first result after the second call.
  const Gradient first(view.begin(), view.end());
  auto again = field.gradient(molecule.coordinates);
  ASSERT_EQ(again.size(), 3u);
  for (std::size_t a = 0; a < 3; ++a) EXPECT_EQ(again[a], first[a]) << "row " << a;

  // Central differences of the total energy.
  const double h = 1e-6;
  for (std::size_t a = 0; a < 3; ++a) {
    for (std::size_t k = 0; k < 3; ++k) {
      Coordinates plus = molecule.coordinates;
      Coordinates minus = molecule.coordinates;
      plus[a][k] += h;
      minus[a][k] -= h;
      const double numeric = (field.energy(plus) - field.energy(minus)) / (2 * h);
      EXPECT_NEAR(first[a][k], numeric, 1e-5 * std::max(1.0, std::abs(numeric)))
          << "atom " << a << " axis " << k;
    }
  }
}

}  // namespace
}  // namespace varnu::ff::rb
