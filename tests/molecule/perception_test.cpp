/*
 * Tests molecule perception by writing atoms as xyz text into a scratch directory, reading it back
 * with Molecule::from_xyz_file, and comparing the perceived bonds, bond orders, angles, dihedrals,
 * impropers and non-bonded pairs with fixed expectations. The helper functions reduce each list to
 * a sorted or keyed form, so storage order does not matter except where a test pins it. They also
 * check storage rules: bonds are stored lower index first, and improper outer atoms follow the
 * centre's neighbour list. Tests that construct a CapturingLogger before perceiving check the "Not
 * adding bond" refusals and the default-value records. Other tests reseed the platform hash keys
 * and require identical results.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numbers>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "molecule.hpp"
#include "platform/keyed.hpp"
#include "support.hpp"

namespace varnu {
namespace {

using connectivity::BondedPair;
using connectivity::BondOrder;
using testing::CapturingLogger;
using testing::ScratchDir;

// One row of the xyz text: an element symbol followed by its x, y and z coordinates.
struct AtomLine {
  std::string symbol;
  double x, y, z;
};

// Writes the atoms as an xyz file (shortest round-trip texts) and perceives it.
Molecule perceive(const std::vector<AtomLine>& atoms) {
  // The first line holds the atom count and the second line is free text, matching the xyz layout
  // that from_xyz_file reads.
  std::string text = fmt::format("{}\ngenerated\n", atoms.size());
  for (const auto& a : atoms) text += fmt::format("{} {} {} {}\n", a.symbol, a.x, a.y, a.z);
  // The scratch directory is local to this call, so the file is read here, while the directory
  // still exists.
  ScratchDir dir;
  return Molecule::from_xyz_file(dir.write("mol.xyz", text).string());
}

using BondMap = std::map<std::pair<Index, Index>, BondOrder>;

// The bonds as stored, keyed by (i, j); every bond must be stored lower index first.
BondMap bonds_of(const Molecule& m) {
  BondMap out;
  for (const auto& b : m.bonds) {
    // EXPECT_LT makes i < j a checked storage rule, not merely the key order of the map.
    EXPECT_LT(b.i, b.j);
    out[{b.i, b.j}] = b.order;
  }
  // If two stored bonds share the same (i, j), the map keeps only one of them and this size check
  // fails, so duplicate bonds are caught.
  EXPECT_EQ(out.size(), m.bonds.size());
  return out;
}

// Sorting removes any dependence on storage order, but each triple keeps its stored i, j, k, so
// the orientation of an angle is still compared.
std::vector<std::array<Index, 3>> angles_of(const Molecule& m) {
  std::vector<std::array<Index, 3>> out;
  for (const auto& a : m.angles) out.push_back({a.i, a.j, a.k});
  std::sort(out.begin(), out.end());
  return out;
}

// Same sorting as angles_of; the stored orientation of each dihedral is kept.
std::vector<std::array<Index, 4>> dihedrals_of(const Molecule& m) {
  std::vector<std::array<Index, 4>> out;
  for (const auto& d : m.dihedrals) out.push_back({d.i, d.j, d.k, d.l});
  std::sort(out.begin(), out.end());
  return out;
}

// Impropers as centre plus sorted outer atoms; the stored outer order must be the centre's
// neighbour-list order.
std::vector<std::array<Index, 4>> impropers_of(const Molecule& m) {
  std::vector<std::array<Index, 4>> out;
  for (const auto& imp : m.impropers) {
    // The equality also requires the centre to have exactly three neighbours, so a centre with
    // four neighbours (methane, cyclopropane) must produce no improper.
    EXPECT_EQ(m.neighbours(imp.i), (std::vector<Index>{imp.j, imp.k, imp.l}));
    out.push_back(imp.canonical());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Unlike the other helpers this one does not sort, so the stored order of non_bonded_pairs is part
// of every comparison. The expected lists put the larger index first and ascend by it, e.g. {2,
// 1}, {3, 1}, {3, 2}.
std::vector<std::pair<Index, Index>> pairs_of(const Molecule& m) {
  std::vector<std::pair<Index, Index>> out;
  for (const auto& p : m.non_bonded_pairs) out.emplace_back(p.i, p.j);
  return out;
}

std::vector<std::string> refusals(const CapturingLogger& logger) {
  std::vector<std::string> out;
  for (const auto& r : logger.records) {
    // rfind with position 0 is a starts-with test. Records with other messages are ignored, while
    // each refusal must also carry the molecule target and Info level.
    if (r.message.rfind("Not adding bond", 0) == 0) {
      EXPECT_EQ(r.target, "varnu::molecule");
      EXPECT_EQ(r.level, log::Level::Info);
      out.push_back(r.message);
    }
  }
  return out;
}

std::string refusal(Index a, Index b) {
  // The text is compared exactly, so it must match the logged message character for character.
  return fmt::format("Not adding bond {}-{}. One exceeded the maximal valance", a, b);
}

// Two carbons 1.33 apart on the x axis, each with two hydrogens in the xy plane.
const std::vector<AtomLine> ETHENE = {{"C", 0, 0, 0},        {"C", 1.33, 0, 0},
                                      {"H", -0.55, 0.93, 0}, {"H", -0.55, -0.93, 0},
                                      {"H", 1.88, 0.93, 0},  {"H", 1.88, -0.93, 0}};

// Carbon at the origin bonded to nitrogen, which carries two oxygens; the three hydrogens sit on
// the carbon.
const std::vector<AtomLine> NITROMETHANE = {{"C", 0, 0, 0},
                                            {"N", 1.49, 0, 0},
                                            {"O", 2.10, 1.05, 0},
                                            {"O", 2.10, -1.05, 0},
                                            {"H", -0.36, 1.03, 0},
                                            {"H", -0.36, -0.51, 0.89},
                                            {"H", -0.36, -0.51, -0.89}};

// Three carbons in a triangle in the z = 0 plane, each with one hydrogen above and one below the
// plane.
const std::vector<AtomLine> CYCLOPROPANE = {
    {"C", 0.87, 0, 0},        {"C", -0.44, 0.76, 0},    {"C", -0.44, -0.76, 0},
    {"H", 1.42, 0, 0.9},      {"H", 1.42, 0, -0.9},     {"H", -0.71, 1.23, 0.9},
    {"H", -0.71, 1.23, -0.9}, {"H", -0.71, -1.23, 0.9}, {"H", -0.71, -1.23, -0.9}};

// Carbons on a regular hexagon 1.39 from the centre and hydrogens 2.47 out on the same rays;
// `carbon_index[p]` numbers the carbon at ring position p, the hydrogens are 6 to 11.
std::vector<AtomLine> benzene(const std::array<int, 6>& carbon_index) {
  // Every slot is written by index, so carbon_index must be a permutation of 0 to 5; any slot it
  // misses keeps a default AtomLine with an empty symbol.
  std::vector<AtomLine> atoms(12);
  for (int p = 0; p < 6; ++p) {
    // Ring position p lies at angle p·60°, e.g. p = 1 gives the carbon (0.695, 1.204, 0). Hydrogen
    // 6 + p lies on the same ray, so it bonds to carbon carbon_index[p]. With {0, 1, 3, 2, 4, 5},
    // hydrogen 8 sits at position 2 and bonds carbon 3.
    const double t = p * std::numbers::pi / 3;
    atoms[static_cast<std::size_t>(carbon_index[static_cast<std::size_t>(p)])] = {
        "C", 1.39 * std::cos(t), 1.39 * std::sin(t), 0};
    atoms[static_cast<std::size_t>(6 + p)] = {"H", 2.47 * std::cos(t), 2.47 * std::sin(t), 0};
  }
  return atoms;
}

TEST(Perception, DiatomicsAndLinearMolecules) {
  struct Case {
    const char* name;
    std::vector<AtomLine> atoms;
    BondMap expected;
  };
  const std::vector<Case> cases = {
      {"N2", {{"N", 0, 0, 0}, {"N", 1.10, 0, 0}}, {{{0, 1}, BondOrder::Triple}}},
      {"O2", {{"O", 0, 0, 0}, {"O", 1.21, 0, 0}}, {{{0, 1}, BondOrder::Double}}},
      {"CO", {{"C", 0, 0, 0}, {"O", 1.13, 0, 0}}, {{{0, 1}, BondOrder::Single}}},
      {"C2", {{"C", 0, 0, 0}, {"C", 1.24, 0, 0}}, {{{0, 1}, BondOrder::Single}}},
      {"CO2",
       {{"O", -1.16, 0, 0}, {"C", 0, 0, 0}, {"O", 1.16, 0, 0}},
       {{{0, 1}, BondOrder::Triple}, {{1, 2}, BondOrder::Triple}}},
      {"HCN",
       {{"H", -1.06, 0, 0}, {"C", 0, 0, 0}, {"N", 1.16, 0, 0}},
       {{{0, 1}, BondOrder::Single}, {{1, 2}, BondOrder::Triple}}},
      {"same position", {{"C", 0, 0, 0}, {"C", 0, 0, 0}}, {}},
      {"one atom", {{"C", 0, 0, 0}}, {}},
  };
  for (const auto& c : cases) {
    // SCOPED_TRACE labels any failure inside this iteration with the case name.
    SCOPED_TRACE(c.name);
    const Molecule m = perceive(c.atoms);
    EXPECT_EQ(bonds_of(m), c.expected);
    // None of these inputs carries a charge, so perception must leave it at 0.
    EXPECT_EQ(m.charge, 0);
  }
  // Two atoms on the same point get no bond but still form one non-bonded pair, stored larger
  // index first.
  const Molecule same = perceive({{"C", 0, 0, 0}, {"C", 0, 0, 0}});
  EXPECT_EQ(pairs_of(same), (std::vector<std::pair<Index, Index>>{{1, 0}}));
  const Molecule one = perceive({{"C", 0, 0, 0}});
  EXPECT_TRUE(one.angles.empty() && one.dihedrals.empty() && one.impropers.empty() &&
              one.non_bonded_pairs.empty());
  const Molecule h2 = perceive({{"H", 0, 0, 0}, {"H", 0.74, 0, 0}});
  // The one H–H pair is bonded, so it is not listed as non-bonded.
  EXPECT_TRUE(h2.angles.empty() && h2.non_bonded_pairs.empty());
}

TEST(Perception, EtheneConnectivity) {
  const Molecule m = perceive(ETHENE);
  EXPECT_EQ(bonds_of(m), (BondMap{{{0, 1}, BondOrder::Double},
                                  {{0, 2}, BondOrder::Single},
                                  {{0, 3}, BondOrder::Single},
                                  {{1, 4}, BondOrder::Single},
                                  {{1, 5}, BondOrder::Single}}));
  EXPECT_EQ(angles_of(m), (std::vector<std::array<Index, 3>>{
                              {0, 1, 4}, {0, 1, 5}, {1, 0, 2}, {1, 0, 3}, {2, 0, 3}, {4, 1, 5}}));
  EXPECT_EQ(dihedrals_of(m), (std::vector<std::array<Index, 4>>{
                                 {2, 0, 1, 4}, {2, 0, 1, 5}, {3, 0, 1, 4}, {3, 0, 1, 5}}));
  // Each carbon has exactly three neighbours, so each is the centre of one improper.
  EXPECT_EQ(impropers_of(m), (std::vector<std::array<Index, 4>>{{0, 1, 2, 3}, {1, 0, 4, 5}}));
  // All 15 atom pairs minus the 5 bonds: the 1–3 pairs, such as 2–1 through carbon 0, stay in the
  // list.
  EXPECT_EQ(pairs_of(m),
            (std::vector<std::pair<Index, Index>>{
                {2, 1}, {3, 1}, {3, 2}, {4, 0}, {4, 2}, {4, 3}, {5, 0}, {5, 2}, {5, 3}, {5, 4}}));
}

TEST(Perception, OctetCorrections) {
  const Molecule nitro = perceive(NITROMETHANE);
  EXPECT_EQ(bonds_of(nitro), (BondMap{{{0, 1}, BondOrder::Single},
                                      {{1, 2}, BondOrder::OneAndAHalf},
                                      {{1, 3}, BondOrder::OneAndAHalf},
                                      {{0, 4}, BondOrder::Single},
                                      {{0, 5}, BondOrder::Single},
                                      {{0, 6}, BondOrder::Single}}));

  BondMap ring_order;
  for (Index c = 0; c < 6; ++c) {
    // Ring position c bonds to c + 1 modulo 6; min and max keep the key lower index first, so c =
    // 5 gives the key (0, 5).
    ring_order[{std::min(c, (c + 1) % 6), std::max(c, (c + 1) % 6)}] = BondOrder::OneAndAHalf;
    // With identity numbering, hydrogen c + 6 sits on the ray of carbon c.
    ring_order[{c, c + 6}] = BondOrder::Single;
  }
  // With identity numbering every ring bond comes out OneAndAHalf.
  EXPECT_EQ(bonds_of(perceive(benzene({0, 1, 2, 3, 4, 5}))), ring_order);

  // Numbered 0, 1, 3, 2, 4, 5 around the ring, the corrections of the earlier atoms leave
  // 1-3 and 4-5 with a single double bond each on both ends.
  BondMap renumbered = {{{0, 1}, BondOrder::OneAndAHalf}, {{1, 3}, BondOrder::Double},
                        {{2, 3}, BondOrder::OneAndAHalf}, {{2, 4}, BondOrder::OneAndAHalf},
                        {{4, 5}, BondOrder::Double},      {{0, 5}, BondOrder::OneAndAHalf},
                        {{0, 6}, BondOrder::Single},      {{1, 7}, BondOrder::Single},
                        {{3, 8}, BondOrder::Single},      {{2, 9}, BondOrder::Single},
                        {{4, 10}, BondOrder::Single},     {{5, 11}, BondOrder::Single}};
  EXPECT_EQ(bonds_of(perceive(benzene({0, 1, 3, 2, 4, 5}))), renumbered);
}

TEST(Perception, TriplesAtCrowdedCentresBecomeSingle) {
  // Nitrogen with four neighbours: its bonds to the two-neighbour carbons come out Triple from the
  // order step (carbon has 2 unpaired electrons) and are reset, because N exceeds the octet.
  const Molecule m = perceive({{"N", 0, 0, 0},
                               {"C", 1.2, 0, 0},
                               {"C", -1.2, 0, 0},
                               {"H", 0, 1.0, 0},
                               {"H", 0, -1.0, 0},
                               {"O", 2.4, 0, 0},
                               {"O", -2.4, 0, 0}});
  const BondMap bonds = bonds_of(m);
  EXPECT_EQ(bonds.at({0, 1}), BondOrder::Single);
  EXPECT_EQ(bonds.at({0, 2}), BondOrder::Single);
  // The carbons come later and do not exceed the octet with their now single bond to N.
  EXPECT_EQ(bonds.at({1, 5}), BondOrder::Triple);
  EXPECT_EQ(bonds.at({2, 6}), BondOrder::Triple);
}

TEST(Perception, MaximalValencesRefuseBondsInBothTurns) {
  {
    CapturingLogger logger;
    const Molecule m = perceive({{"He", 0, 0, 0}, {"He", 0.5, 0, 0}});
    EXPECT_TRUE(m.bonds.empty());
    // The refused pair is logged once from each side, in both orders.
    EXPECT_EQ(refusals(logger), (std::vector<std::string>{refusal(0, 1), refusal(1, 0)}));
    // The refused He–He pair is still stored as a non-bonded pair.
    EXPECT_EQ(pairs_of(m), (std::vector<std::pair<Index, Index>>{{1, 0}}));
  }
  {
    CapturingLogger logger;
    const Molecule m = perceive({{"H", 0, 0, 0}, {"H", 0.70, 0, 0}, {"H", 1.45, 0, 0}});
    EXPECT_EQ(bonds_of(m), (BondMap{{{0, 1}, BondOrder::Single}}));
    // Hydrogens 0 and 1 bond first, so hydrogen 1 is full and both attempts on the 1–2 pair are
    // refused.
    EXPECT_EQ(refusals(logger), (std::vector<std::string>{refusal(1, 2), refusal(2, 1)}));
  }
  {
    CapturingLogger logger;
    const Molecule m = perceive({{"C", 0, 0, 0},
                                 {"H", 1.09, 0, 0},
                                 {"H", 0, 1.09, 0},
                                 {"H", -1.09, 0, 0},
                                 {"H", 0, -1.09, 0},
                                 {"H", 0, 0, 1.09}});
    EXPECT_EQ(bonds_of(m), (BondMap{{{0, 1}, BondOrder::Single},
                                    {{0, 2}, BondOrder::Single},
                                    {{0, 3}, BondOrder::Single},
                                    {{0, 4}, BondOrder::Single}}));
    // All five hydrogens are 1.09 from the carbon; with equal distances the lower indices bond
    // first, leaving hydrogen 5 as the refused one.
    EXPECT_EQ(refusals(logger), (std::vector<std::string>{refusal(0, 5), refusal(5, 0)}));
  }
}

TEST(Perception, NearestPartnersAreServedFirst) {
  // Oxygen (maximal valence 2) with three hydrogens: the two nearest win although the farther one
  // has the lower index.
  CapturingLogger logger;
  const Molecule m =
      perceive({{"O", 0, 0, 0}, {"H", 1.2, 0, 0}, {"H", 0, 0.95, 0}, {"H", 0, 0, -0.97}});
  EXPECT_EQ(bonds_of(m), (BondMap{{{0, 2}, BondOrder::Single}, {{0, 3}, BondOrder::Single}}));
  // Hydrogen 1 is 1.2 away, farther than 0.95 and 0.97, so it is the one refused.
  EXPECT_EQ(refusals(logger), (std::vector<std::string>{refusal(0, 1), refusal(1, 0)}));
}

TEST(Perception, AnglesDihedralsImpropersAndPairs) {
  const Molecule water = perceive({{"O", 0, 0, 0}, {"H", 0.96, 0, 0}, {"H", -0.24, 0.93, 0}});
  EXPECT_EQ(angles_of(water), (std::vector<std::array<Index, 3>>{{1, 0, 2}}));
  EXPECT_TRUE(water.dihedrals.empty() && water.impropers.empty());
  EXPECT_EQ(pairs_of(water), (std::vector<std::pair<Index, Index>>{{2, 1}}));

  // h is the height of an equilateral triangle with side 1.51, so all three carbons lie 1.51
  // apart.
  const double h = 1.51 * std::sqrt(3.0) / 2;
  const Molecule triangle = perceive({{"C", 0, 0, 0}, {"C", 1.51, 0, 0}, {"C", 0.755, h, 0}});
  // Each carbon of the closed triangle is the centre of one angle.
  EXPECT_EQ(angles_of(triangle),
            (std::vector<std::array<Index, 3>>{{0, 1, 2}, {0, 2, 1}, {1, 0, 2}}));
  EXPECT_TRUE(triangle.dihedrals.empty() && triangle.non_bonded_pairs.empty());

  const Molecule apart =
      perceive({{"C", 0, 0, 0}, {"C", 5, 0, 0}, {"C", 10, 0, 0}, {"C", 15, 0, 0}});
  EXPECT_TRUE(apart.angles.empty() && apart.dihedrals.empty() && apart.impropers.empty());
  EXPECT_EQ(pairs_of(apart),
            (std::vector<std::pair<Index, Index>>{{1, 0}, {2, 0}, {2, 1}, {3, 0}, {3, 1}, {3, 2}}));

  const Molecule methane = perceive({{"C", 0, 0, 0},
                                     {"H", 0.63, 0.63, 0.63},
                                     {"H", -0.63, -0.63, 0.63},
                                     {"H", -0.63, 0.63, -0.63},
                                     {"H", 0.63, -0.63, -0.63}});
  EXPECT_EQ(angles_of(methane),
            (std::vector<std::array<Index, 3>>{
                {1, 0, 2}, {1, 0, 3}, {1, 0, 4}, {2, 0, 3}, {2, 0, 4}, {3, 0, 4}}));
  // A single centre gives no dihedral, and four neighbours give no improper.
  EXPECT_TRUE(methane.dihedrals.empty() && methane.impropers.empty());
  EXPECT_EQ(pairs_of(methane),
            (std::vector<std::pair<Index, Index>>{{2, 1}, {3, 1}, {3, 2}, {4, 1}, {4, 2}, {4, 3}}));

  const Molecule ethyne =
      perceive({{"C", 0, 0, 0}, {"C", 1.20, 0, 0}, {"H", -1.06, 0, 0}, {"H", 2.26, 0, 0}});
  // The linear H–C–C–H chain gives two angles and one dihedral across the C–C bond.
  EXPECT_EQ(angles_of(ethyne), (std::vector<std::array<Index, 3>>{{0, 1, 3}, {1, 0, 2}}));
  EXPECT_EQ(dihedrals_of(ethyne), (std::vector<std::array<Index, 4>>{{2, 0, 1, 3}}));
  EXPECT_EQ(pairs_of(ethyne), (std::vector<std::pair<Index, Index>>{{2, 1}, {3, 0}, {3, 2}}));
}

TEST(Perception, CyclopropaneRingDihedrals) {
  const Molecule m = perceive(CYCLOPROPANE);
  // 3 C–C bonds plus 6 C–H bonds make 9.
  EXPECT_EQ(m.bonds.size(), 9u);
  // Each carbon has four neighbours, giving 6 angles per centre and 18 in all.
  EXPECT_EQ(m.angles.size(), 18u);
  EXPECT_EQ(m.dihedrals.size(), 27u);
  EXPECT_TRUE(m.impropers.empty());
  // 36 atom pairs minus 9 bonds leaves 27.
  EXPECT_EQ(m.non_bonded_pairs.size(), 27u);
  const auto dihedrals = dihedrals_of(m);
  // Dihedrals around the ring that start and end on the same atom are expected to appear.
  for (const std::array<Index, 4> ring :
       {std::array<Index, 4>{2, 0, 1, 2}, {1, 0, 2, 1}, {0, 1, 2, 0}}) {
    EXPECT_NE(std::find(dihedrals.begin(), dihedrals.end(), ring), dihedrals.end())
        << ring[0] << ring[1] << ring[2] << ring[3];
  }
  // A dihedral's central bond is stored lower index first, and an angle's outer atoms are stored
  // lower first.
  for (const auto& d : dihedrals) EXPECT_LT(d[1], d[2]);
  for (const auto& a : angles_of(m)) EXPECT_LT(a[0], a[2]);
}

TEST(Perception, ResultsDoNotDependOnTheHashKeys) {
  const std::vector<std::vector<AtomLine>> molecules = {benzene({0, 1, 3, 2, 4, 5}), NITROMETHANE,
                                                        CYCLOPROPANE, ETHENE};
  for (const auto& atoms : molecules) {
    // Seeding before the baseline run fixes the result every other seed is compared with.
    platform::seed_hash_keys({1, 2});
    const Molecule first = perceive(atoms);
    for (const platform::HashKeys keys :
         {platform::HashKeys{0xdeadbeef, 7}, {~0ull, 0x123456789}}) {
      platform::seed_hash_keys(keys);
      const Molecule other = perceive(atoms);
      EXPECT_EQ(bonds_of(other), bonds_of(first));
      EXPECT_EQ(angles_of(other), angles_of(first));
      EXPECT_EQ(dihedrals_of(other), dihedrals_of(first));
      EXPECT_EQ(impropers_of(other), impropers_of(first));
      // Pairs are compared unsorted, so even their order must not change with the hash keys.
      EXPECT_EQ(pairs_of(other), pairs_of(first));
    }
  }
}

TEST(Perception, HeavyAtomsLogTheirDefaultsInTurnOrder) {
  // Francium has neither a radius (guessed 2 Å) nor a maximal valence (guessed 6).
  CapturingLogger logger;
  const Molecule m = perceive({{"Fr", 0, 0, 0}, {"H", 2.0, 0, 0}});
  EXPECT_EQ(bonds_of(m), (BondMap{{{0, 1}, BondOrder::Single}}));
  std::vector<std::string> atoms_records;
  for (const auto& r : logger.records) {
    // Only records from the atoms target that mention an atom are kept; other targets such as the
    // bond refusals are dropped.
    if (r.target == "varnu::atoms" && r.message.find("atom") != std::string::npos) {
      atoms_records.push_back(r.message);
    }
  }
  // Turn 0 tests Fr-H (radius record) and bonds it (valence record); turn 1 tests H-Fr again
  // and finds the bond present.
  const std::string radius = "Covalent radius for atom 86 is not defined. Guessing at 2 Å";
  const std::string valence = "Did not find a value maximal valence value for atomic number 87";
  EXPECT_EQ(atoms_records, (std::vector<std::string>{radius, valence, radius}));
}

// Whether the radius records are seen only decides how the bond search runs, never what it finds.
TEST(Perception, HeavyAtomsBondAlikeWithAndWithoutALoggerThatSeesTheirRecords) {
  // A mix of heavy elements and common ones, so random layouts include both kinds of atom.
  const std::vector<std::string> symbols = {"Fr", "Ra", "U", "Og", "H", "C", "O", "Rn", "N"};
  // The fixed seed makes every trial reproducible.
  std::mt19937_64 rng(86);
  for (int trial = 0; trial < 40; ++trial) {
    std::vector<AtomLine> atoms;
    // Between 2 and 31 atoms, placed uniformly in a 6 Å cube.
    const int count = 2 + static_cast<int>(rng() % 30);
    std::uniform_real_distribution<double> place(0.0, 6.0);
    for (int a = 0; a < count; ++a) {
      atoms.push_back({symbols[rng() % symbols.size()], place(rng), place(rng), place(rng)});
    }
    // The first molecule is perceived before the logger exists and the second while it is
    // capturing.
    const Molecule silent = perceive(atoms);
    CapturingLogger logger;
    const Molecule heard = perceive(atoms);
    EXPECT_EQ(bonds_of(silent), bonds_of(heard)) << trial;
    EXPECT_EQ(pairs_of(silent), pairs_of(heard)) << trial;
  }
}

TEST(Perception, FileWithoutAtomsStops) {
  ScratchDir dir;
  // A file whose count is zero and that has no atom rows is a fatal error.
  EXPECT_FATAL(Molecule::from_xyz_file(dir.write("none.xyz", "0\n\n").string()),
               "Failed to find any coordinates");
}

}  // namespace
}  // namespace varnu
