/*
 * Tests UFF atom typing over the UFF_ATOM_TYPES table: its contents and coverage, best_row's
 * choice among equal and NaN scores, the count of one-and-a-half bonds per atom, and the parts of
 * match_score. It also tests type_atom's choice of row, typing all atoms at once, set_geometry,
 * and per-row helpers. Molecules are built by hand through hand_molecule or centre_with_hydrogens,
 * so neighbours, bond orders and angles are known exactly and expected scores can be worked out
 * from the match-score formula. type_atom fills one score per table row, and later tests compare
 * those scores with match_score row by row.
 */
#include "ff/uff/atom_typing.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "ff/uff/uff_fixtures.hpp"
#include "support.hpp"

namespace varnu::ff::uff {
namespace {

using connectivity::BondOrder;
using testing::by_name;
using testing::hand_molecule;

// These are written out in full so that EXPECT_EQ against table entries, such as theta0 of H_ or
// x1 of Hf3+4, compares exact doubles.
constexpr double PI = 3.141592653589793;
constexpr double HALF_PI = 1.5707963267948966;

// Each call gets a fresh scores array, so no call sees another's scores; atoms().at throws
// std::out_of_range for an index past the molecule.
UffAtomType type_of(const Molecule& m, Index atom) {
  std::array<double, UFF_ATOM_TYPE_COUNT> scores{};
  return type_atom(m.atoms().at(atom), m, scores);
}

// Atom 0 at the origin with one hydrogen at each of the given positions.
Molecule centre_with_hydrogens(std::uint64_t z, std::vector<Vec3> positions) {
  // The centre is atom 0; each hydrogen takes the next index, so the n-th position becomes atom n,
  // bonded to 0 with the default bond order.
  Coordinates coords{{0.0, 0.0, 0.0}};
  std::vector<std::uint64_t> numbers{z};
  Molecule m = hand_molecule(numbers, coords, {});
  for (const Vec3& p : positions) {
    const Index h = m.atomic_numbers.size();
    m.atomic_numbers.push_back(1);
    m.coordinates.push_back(p);
    m.bonds.insert(connectivity::BondedPair::make(0, h));
  }
  return m;
}

// Each hydrogen is 0.63·√3 ≈ 1.09 from the origin, and any two make acos(−1/3) ≈ 109.47°; for
// example, (1,1,1)·(−1,−1,1) = −1 against squared lengths of 3.
const std::vector<Vec3> TETRAHEDRAL{
    {0.63, 0.63, 0.63}, {-0.63, -0.63, 0.63}, {-0.63, 0.63, -0.63}, {0.63, -0.63, -0.63}};
// Unit vectors 120° apart in the xy plane. SQUARE and OCTAHEDRAL place neighbours 1.5 out along
// the axes, so every angle there is 90° or 180°.
const std::vector<Vec3> TRIGONAL{{1.0, 0.0, 0.0}, {-0.5, 0.8660254, 0.0}, {-0.5, -0.8660254, 0.0}};
const std::vector<Vec3> SQUARE{
    {1.5, 0.0, 0.0}, {0.0, 1.5, 0.0}, {-1.5, 0.0, 0.0}, {0.0, -1.5, 0.0}};
const std::vector<Vec3> OCTAHEDRAL{{1.5, 0.0, 0.0},  {0.0, 1.5, 0.0}, {-1.5, 0.0, 0.0},
                                   {0.0, -1.5, 0.0}, {0.0, 0.0, 1.5}, {0.0, 0.0, -1.5}};

// Every table row starts as Geometry::Unknown, which only typing replaces; the names are unique,
// so by_name finds one row for each.
TEST(UffAtomTypeTable, HoldsEveryRowAsListed) {
  ASSERT_EQ(UFF_ATOM_TYPES.size(), 127u);
  std::set<std::string_view> names;
  for (const UffAtomType& t : UFF_ATOM_TYPES) {
    EXPECT_TRUE(names.insert(t.name).second) << t.name;
    EXPECT_TRUE(atomic_number_from_symbol(t.element).is_ok()) << t.element;
    EXPECT_EQ(t.geometry, Geometry::Unknown) << t.name;
    EXPECT_EQ(t.bridging, t.name == "H_b") << t.name;
    EXPECT_EQ(t.resonant, t.name == "C_R" || t.name == "N_R" || t.name == "O_R" || t.name == "S_R")
        << t.name;
  }

  struct Row {
    std::size_t position;
    std::string_view name, element;
    std::uint64_t coordination, oxidation;
    double r1, theta0, x1, d1, zeta, z1, v_sp3;
  };
  // Rows are checked by position, spread from the first to the last of the 127; position 8 matters
  // later, where scores[8] is read as C_R.
  const Row rows[] = {
      {0, "H_", "H", 1, 0, 0.354, PI, 2.886, 0.105, 12.73, 1.912, 0.0},
      {1, "H_b", "H", 2, 0, 0.46, 1.45735, 2.886, 0.111, 12.0, 1.787, 0.0},
      {7, "C_3", "C", 4, 0, 0.757, 1.91061, 4.035, 0.274, 13.969, 2.703, 2.119},
      {8, "C_R", "C", 3, 0, 0.729, 2.0944, 4.035, 0.227, 14.866, 2.348, 0.0},
      {16, "O_3_z", "O", 2, 0, 0.528, 2.54818, 3.851, 0.085, 12.0, 1.565, 0.0},
      {23, "A13", "Al", 4, 0, 1.421, 1.91061, 3.5, 0.06, 14.085, 2.3, 0.0},
      {39,
       "T\xC3\x8D"
       "3+4",
       "Ti", 4, 4, 1.412, 1.91061, 3.295, 0.017, 12.0, 2.659, 0.0},
      {47,
       "N\xC3\x8D"
       "4+2",
       "Ni", 4, 2, 1.164, HALF_PI, 2.834, 0.309, 13.0, 2.864, 0.0},
      {61, "M06+6", "Mo", 6, 6, 1.467, HALF_PI, 3.052, 0.056, 12.0, 3.4, 0.0},
      {64, "Xe4+4", "Xe", 4, 4, 1.267, HALF_PI, 2.963, 0.007, 12.0, 3.416, 0.0},
      {77, "Te3+2", "Te", 2, 2, 1.386, 1.91061, 4.47, 0.449, 14.0, 2.882, 0.0},
      {97, "Hf3+4", "Hf", 4, 4, 1.611, HALF_PI, PI, 0.066, 12.0, 3.7, 0.0},
      {104, "T13+3", "Tl", 4, 3, 1.518, 2.0944, 4.347, 0.68, 11.0, 2.068, 0.0},
      {106, "Ra6+2", "Ra", 6, 2, 2.512, HALF_PI, 3.677, 0.518, 13.0, 2.47, 0.0},
      {118, "Fr", "Fr", 0, 0, 2.88, HALF_PI, 4.9, 0.016, 12.0, 3.9, 0.0},
      {126, "Lw6+3", "Lr", 6, 3, 1.698, HALF_PI, 3.236, 0.011, 12.0, 3.9, 0.0},
  };
  // Every field is compared exactly, so a table value with a single digit changed fails.
  for (const Row& r : rows) {
    const UffAtomType& t = UFF_ATOM_TYPES[r.position];
    SCOPED_TRACE(r.name);
    EXPECT_EQ(t.name, r.name);
    EXPECT_EQ(t.element, r.element);
    EXPECT_EQ(t.coordination, r.coordination);
    EXPECT_EQ(t.oxidation, r.oxidation);
    EXPECT_EQ(t.r1, r.r1);
    EXPECT_EQ(t.theta0, r.theta0);
    EXPECT_EQ(t.x1, r.x1);
    EXPECT_EQ(t.d1, r.d1);
    EXPECT_EQ(t.zeta, r.zeta);
    EXPECT_EQ(t.z1, r.z1);
    EXPECT_EQ(t.v_sp3, r.v_sp3);
  }
}

TEST(UffAtomTypeTable, CoversAtomicNumbersUpTo103) {
  std::set<std::uint64_t> covered;
  for (const UffAtomType& t : UFF_ATOM_TYPES)
    covered.insert(atomic_number_from_symbol(t.element).value());
  // Every element from 1 to 103 has at least one row, and none from 104 to 118 has any.
  for (std::uint64_t z = 1; z <= 118; ++z) EXPECT_EQ(covered.count(z), z <= 103 ? 1u : 0u) << z;
}

// Scores of 3.0 at rows 5 and 9 tie, and row 9 wins. Lowering row 9 to 2.0 leaves row 5 alone at
// the top. With every score NaN, the last row, 126, comes back.
TEST(UffBestRow, LaterRowsWinTiesAndNaNScoresFallThrough) {
  std::array<double, UFF_ATOM_TYPE_COUNT> scores{};
  scores.fill(-1.0);
  scores[5] = 3.0;
  scores[9] = 3.0;
  EXPECT_EQ(best_row(scores), 9u);
  scores[9] = 2.0;
  EXPECT_EQ(best_row(scores), 5u);
  scores.fill(std::nan(""));
  EXPECT_EQ(best_row(scores), 126u);
}

// Benzene in the xy plane: carbons 0-5 with one-and-a-half bonds around the ring, hydrogen 6 + c on
// carbon c.
Molecule benzene() {
  // Carbons sit on the inner circle of radius 1.39 and hydrogens on the outer circle of 2.47, at
  // the same 60° steps. Each hydrogen points straight out from its carbon, and every ring angle is
  // 120°.
  Coordinates coords;
  for (const double radius : {1.39, 2.47}) {
    for (int c = 0; c < 6; ++c) {
      coords.push_back({radius * std::cos(c * PI / 3.0), radius * std::sin(c * PI / 3.0), 0.0});
    }
  }
  // Every ring bond is one-and-a-half, so each carbon has exactly two; the C–H bonds keep the
  // default order.
  const BondOrder ring = BondOrder::OneAndAHalf;
  return hand_molecule({6, 6, 6, 6, 6, 6, 1, 1, 1, 1, 1, 1}, coords,
                       {{0, 1, ring},
                        {1, 2, ring},
                        {2, 3, ring},
                        {3, 4, ring},
                        {4, 5, ring},
                        {5, 0, ring},
                        {0, 6},
                        {1, 7},
                        {2, 8},
                        {3, 9},
                        {4, 10},
                        {5, 11}});
}

// Ethane with every angle tetrahedral: carbons 0 and 1, hydrogens 2-4 on carbon 0, 5-7 on carbon 1.
Molecule ethane() {
  return hand_molecule({6, 6, 1, 1, 1, 1, 1, 1},
                       {{0.0, 0.0, 0.0},
                        {0.89, 0.89, 0.89},
                        {-0.63, -0.63, 0.63},
                        {-0.63, 0.63, -0.63},
                        {0.63, -0.63, -0.63},
                        {1.52, 1.52, 0.26},
                        {1.52, 0.26, 1.52},
                        {0.26, 1.52, 1.52}},
                       {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 5}, {1, 6}, {1, 7}});
}

// Formaldehyde: carbon 0, the carbonyl oxygen 1, hydrogens 2 and 3.
Molecule formaldehyde() {
  return hand_molecule({6, 8, 1, 1},
                       {{0.0, 0.0, 0.0}, {0.0, 1.21, 0.0}, {0.94, -0.54, 0.0}, {-0.94, -0.54, 0.0}},
                       {{0, 1, BondOrder::Double}, {0, 2}, {0, 3}});
}

// Naphthalene in the xy plane with the bond orders perception gives it: carbons 0 and 1 shared by
// both rings, 2-5 around one ring and 6-9 around the other, hydrogen 8 + c on carbon c. Three
// one-and-a-half bonds meet at each shared carbon; 4-5 and 8-9 stay double.
Molecule naphthalene() {
  const double x = 1.2124;  // 1.4 cos 30°
  const BondOrder aromatic = BondOrder::OneAndAHalf;
  const BondOrder dbl = BondOrder::Double;
  // At carbon 4 one ring bond is one-and-a-half and the other double, so its count is 1, as it is
  // at carbons 5, 8 and 9.
  return hand_molecule({6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 1, 1, 1, 1, 1, 1, 1, 1},
                       {{0.0, 0.7, 0.0},
                        {0.0, -0.7, 0.0},
                        {-x, 1.4, 0.0},
                        {-2.0 * x, 0.7, 0.0},
                        {-2.0 * x, -0.7, 0.0},
                        {-x, -1.4, 0.0},
                        {2.0 * x, 0.7, 0.0},
                        {x, 1.4, 0.0},
                        {x, -1.4, 0.0},
                        {2.0 * x, -0.7, 0.0},
                        {-x, 2.48, 0.0},
                        {-3.3602, 1.24, 0.0},
                        {-3.3602, -1.24, 0.0},
                        {-x, -2.48, 0.0},
                        {3.3602, 1.24, 0.0},
                        {x, 2.48, 0.0},
                        {x, -2.48, 0.0},
                        {3.3602, -1.24, 0.0}},
                       {{0, 1, aromatic},
                        {0, 2, aromatic},
                        {0, 7, aromatic},
                        {1, 5, aromatic},
                        {1, 8, aromatic},
                        {2, 3, aromatic},
                        {3, 4, aromatic},
                        {4, 5, dbl},
                        {6, 7, aromatic},
                        {6, 9, aromatic},
                        {8, 9, dbl},
                        {2, 10},
                        {3, 11},
                        {4, 12},
                        {5, 13},
                        {6, 14},
                        {7, 15},
                        {8, 16},
                        {9, 17}});
}

// Nitromethane as perceived: carbon 0, nitrogen 1 with its two oxygens 2 and 3 by one-and-a-half
// bonds, hydrogens 4-6 on the carbon.
Molecule nitromethane() {
  const BondOrder nitro = BondOrder::OneAndAHalf;
  // Only the two N–O bonds are one-and-a-half, giving the nitrogen 2 and each oxygen 1.
  return hand_molecule({6, 7, 8, 8, 1, 1, 1},
                       {{0.0, 0.0, 0.0},
                        {1.49, 0.0, 0.0},
                        {2.10, 1.05, 0.0},
                        {2.10, -1.05, 0.0},
                        {-0.36, 1.03, 0.0},
                        {-0.36, -0.51, 0.89},
                        {-0.36, -0.51, -0.89}},
                       {{0, 1}, {1, 2, nitro}, {1, 3, nitro}, {0, 4}, {0, 5}, {0, 6}});
}

// A bond counts at both of its atoms, so carbon 0 of naphthalene counts (0,1), (0,2) and (0,7) for
// 3.
TEST(UffAtomFeatures, CountTheOneAndAHalfBondsAtEitherEnd) {
  struct Case {
    const char* what;
    Molecule molecule;
    std::vector<std::size_t> counts;  // by hand, per atom
  };
  const Case cases[] = {
      {"benzene", benzene(), {2, 2, 2, 2, 2, 2, 0, 0, 0, 0, 0, 0}},
      {"naphthalene", naphthalene(), {3, 3, 2, 2, 1, 1, 2, 2, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"nitromethane", nitromethane(), {0, 2, 1, 1, 0, 0, 0}},
      {"formaldehyde, a double bond only", formaldehyde(), {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    const std::vector<Atom> atoms = c.molecule.atoms();
    ASSERT_EQ(atoms.size(), c.counts.size()) << c.what;
    for (const Atom& atom : atoms) {
      EXPECT_EQ(AtomFeatures::of(atom, c.molecule).one_and_a_half_bonds, c.counts[atom.index])
          << c.what << " atom " << atom.index;
    }
  }
}

TEST(UffMatchScore, FollowsElementNeighboursAngleAndResonance) {
  // The ideal trigonal angle, 2.094395…, differs from the table's 2.0944 only in its last digits,
  // so the benzene angle terms are tiny but not zero.
  const double trigonal = 2.0 * PI / 3.0;
  const double tetrahedral = std::acos(-1.0 / 3.0);
  const Molecule ring = benzene();
  const Molecule chain = ethane();
  const Molecule carbonyl = formaldehyde();
  struct Expected {
    std::string_view row;
    double score;
  };
  struct Case {
    const char* what;
    const Molecule& molecule;
    Index atom;
    std::vector<Expected> scores;
    std::string_view typed;
  };
  // Element 10 or 0, minus the neighbour-count mismatch, minus the angle mismatch over π, plus 5
  // for a resonant row at an atom with exactly two one-and-a-half bonds.
  const Case cases[] = {
      {"benzene carbon",
       ring,
       0,
       {{"C_R", 10.0 - (2.0944 - trigonal) / PI + 5.0},
        {"C_2", 10.0 - (2.0944 - trigonal) / PI},
        {"C_3", 10.0 - 1.0 - (trigonal - 1.91061) / PI},
        {"N_R", 0.0 - (2.0944 - trigonal) / PI + 5.0},
        {"H_", 0.0 - 2.0 - (PI - trigonal) / PI},
        {"O_3_z", 0.0}},
       "C_R"},
      {"ethane carbon",
       chain,
       0,
       {{"C_3", 10.0 - (tetrahedral - 1.91061) / PI},
        {"C_R", 10.0 - 1.0 - (2.0944 - tetrahedral) / PI},
        {"C_1", 10.0 - 2.0 - (PI - tetrahedral) / PI},
        {"Si3", 0.0 - (tetrahedral - 1.91061) / PI}},
       "C_3"},
      {"carbonyl oxygen",
       carbonyl,
       1,
       {{"O_1", 10.0}, {"O_3", 9.0}, {"O_2", 8.0}, {"O_R", 8.0}, {"O_3_z", 0.0}, {"F_", 0.0}},
       "O_1"},
      {"ethane hydrogen",
       chain,
       2,
       {{"H_", 10.0}, {"H_b", 9.0}, {"C_3", -3.0}, {"Fr", -1.0}},
       "H_"},
  };
  // Worked through for benzene, the C_3 row scores 10 − 1 (four neighbours against three) −
  // 0.1838/π ≈ 8.94, and H_ scores 0 − 2 − 1/3 ≈ −2.33, both far below C_R's ≈ 15. The carbonyl
  // oxygen and the ethane hydrogen have one neighbour each, so only whole-number penalties enter;
  // C_3 at the hydrogen is 0 − 3.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Atom atom = c.molecule.atoms().at(c.atom);
    for (const Expected& e : c.scores) {
      EXPECT_NEAR(by_name(e.row).match_score(atom, c.molecule), e.score, 1e-12) << e.row;
    }
    // The typed row must be the top of its listed scores: C_R, C_3, O_1 and H_ each lead their
    // case.
    const UffAtomType t = type_of(c.molecule, c.atom);
    EXPECT_EQ(t.name, c.typed);
  }
  // With one neighbour there is no angle, so the best score is exact.
  EXPECT_EQ(by_name("H_").match_score(chain.atoms().at(2), chain), 10.0);
  // One neighbour gives Geometry::Linear, as in the set_geometry case of carbon with one
  // neighbour.
  EXPECT_EQ(type_of(chain, 2).geometry, Geometry::Linear);
}

// For each atom, type_atom's scores array must equal match_score row by row; no row before the
// chosen one may score higher, and no row after it may equal it.
TEST(UffTyping, PicksTheLastRowOfTheBestMatchScore) {
  const std::pair<const char*, Molecule> molecules[] = {
      {"benzene", benzene()}, {"ethane", ethane()}, {"formaldehyde", formaldehyde()}};
  for (const auto& [what, m] : molecules) {
    for (const Atom& atom : m.atoms()) {
      SCOPED_TRACE(std::string(what) + " atom " + std::to_string(atom.index));
      std::array<double, UFF_ATOM_TYPE_COUNT> scores{};
      const UffAtomType t = type_atom(atom, m, scores);
      // The row's position comes from its address, which works because by_name returns a reference
      // into UFF_ATOM_TYPES.
      const std::size_t picked = static_cast<std::size_t>(&by_name(t.name) - UFF_ATOM_TYPES.data());
      const double best = UFF_ATOM_TYPES[picked].match_score(atom, m);
      for (std::size_t r = 0; r < UFF_ATOM_TYPES.size(); ++r) {
        const double score = UFF_ATOM_TYPES[r].match_score(atom, m);
        EXPECT_EQ(scores[r], score) << UFF_ATOM_TYPES[r].name;
        if (r < picked) {
          EXPECT_LE(score, best) << UFF_ATOM_TYPES[r].name;
        } else if (r > picked) {
          EXPECT_LT(score, best) << UFF_ATOM_TYPES[r].name;  // the last of equal scores wins
        }
      }
    }
  }
}

TEST(UffTyping, TypingAllAtomsAtOnceAgreesWithOneByOne) {
  // One by one, each atom's one-and-a-half bonds are counted as checked above; the types, which
  // depend on that count, must be the same when all atoms are typed at once.
  const std::pair<const char*, Molecule> molecules[] = {{"benzene", benzene()},
                                                        {"naphthalene", naphthalene()},
                                                        {"nitromethane", nitromethane()},
                                                        {"ethane", ethane()},
                                                        {"formaldehyde", formaldehyde()}};
  for (const auto& [what, m] : molecules) {
    const std::vector<Atom> atoms = m.atoms();
    // type_atoms returns one type per atom in the order of the list it is given, so it is indexed
    // here by atom.index.
    const std::vector<UffAtomType> all = type_atoms(atoms, m);
    ASSERT_EQ(all.size(), atoms.size()) << what;
    for (const Atom& atom : atoms) {
      const UffAtomType one = type_of(m, atom.index);
      EXPECT_EQ(all[atom.index].name, one.name) << what << " atom " << atom.index;
      EXPECT_EQ(all[atom.index].geometry, one.geometry) << what << " atom " << atom.index;
    }
  }
}

TEST(UffTyping, ChoosesTheRowForTheAtomsSurroundings) {
  struct Case {
    const char* what;
    Molecule molecule;
    std::string_view name;
    Geometry geometry;
  };
  // The hydrogens come from the fixed position sets above, so titanium, and likewise iron, differs
  // only in having four or six neighbours, which selects between its rows.
  Case cases[] = {
      {"tetrahedral carbon", centre_with_hydrogens(6, TETRAHEDRAL), "C_3", Geometry::Tetrahedral},
      {"planar nitrogen", centre_with_hydrogens(7, TRIGONAL), "N_R", Geometry::TrigonalPyramidal},
      {"water oxygen", centre_with_hydrogens(8, {{0.96, 0.0, 0.0}, {-0.24, 0.93, 0.0}}), "O_3",
       Geometry::Bent},
      {"lone sodium", centre_with_hydrogens(11, {}), "Na", Geometry::Unknown},
      {"four-coordinate titanium", centre_with_hydrogens(22, TETRAHEDRAL),
       "T\xC3\x8D"
       "3+4",
       Geometry::Tetrahedral},
      {"six-coordinate titanium", centre_with_hydrogens(22, OCTAHEDRAL), "Ti6+4",
       Geometry::Octahedral},
      {"four-coordinate iron", centre_with_hydrogens(26, TETRAHEDRAL), "Fe3+2",
       Geometry::Tetrahedral},
      {"six-coordinate iron", centre_with_hydrogens(26, OCTAHEDRAL), "Fe6+2", Geometry::Octahedral},
      {"square-planar xenon", centre_with_hydrogens(54, SQUARE), "Xe4+4", Geometry::SquarePlanar},
      // Elements 104 and up have no row of their own.
      {"lone element 104", centre_with_hydrogens(104, {}), "Fr", Geometry::Unknown},
      {"element 104, one neighbour", centre_with_hydrogens(104, {{1.5, 0.0, 0.0}}), "Hg1+2",
       Geometry::Linear},
      {"element 104, two neighbours",
       centre_with_hydrogens(104, {{1.5, 0.0, 0.0}, {-0.3, 1.5, 0.0}}), "O_3_z", Geometry::Linear},
      {"element 104, right angle", centre_with_hydrogens(104, {{1.5, 0.0, 0.0}, {0.0, 1.5, 0.0}}),
       "Po3+2", Geometry::Linear},
  };
  // For element 104 every row scores 0 for the element, so the row follows neighbour count and
  // angle alone. The 90° pair picks Po3+2, while the pair at about 101° (cosine −0.45/2.29) picks
  // O_3_z.
  for (const Case& c : cases) {
    const UffAtomType t = type_of(c.molecule, 0);
    EXPECT_EQ(t.name, c.name) << c.what;
    EXPECT_EQ(t.geometry, c.geometry) << c.what;
  }
}

// C_R earns its 5 only when both ring bonds are one-and-a-half. With one or none it ties C_2,
// which sits right after it at row 9 and so wins.
TEST(UffTyping, ResonantCarbonNeedsExactlyTwoAromaticBonds) {
  // A carbon with two carbon neighbours and a hydrogen at 120°.
  const Coordinates coords{
      {0.0, 0.0, 0.0}, {1.4, 0.0, 0.0}, {-0.7, 1.2124, 0.0}, {-0.55, -0.95, 0.0}};
  const std::vector<std::uint64_t> z{6, 6, 6, 1};
  struct Case {
    BondOrder first, second;
    std::string_view name;
  };
  const Case cases[] = {
      {BondOrder::OneAndAHalf, BondOrder::OneAndAHalf, "C_R"},
      {BondOrder::OneAndAHalf, BondOrder::Single, "C_2"},
      {BondOrder::Single, BondOrder::Single, "C_2"},
  };
  for (const Case& c : cases) {
    const Molecule m = hand_molecule(z, coords, {{0, 1, c.first}, {0, 2, c.second}, {0, 3}});
    std::array<double, UFF_ATOM_TYPE_COUNT> scores{};
    const UffAtomType t = type_atom(m.atoms()[0], m, scores);
    EXPECT_EQ(t.name, c.name);
    EXPECT_EQ(t.geometry, Geometry::TrigonalPlanar);
    if (c.name == "C_R") {
      // About 10 + 5, less a small angle mismatch, since the hydrogen makes 119.93° and 120.07°
      // with the carbons rather than exactly 120°.
      EXPECT_NEAR(scores[8], 15.0, 0.01);
    } else {
      EXPECT_EQ(scores[8], scores[9]);  // C_R and C_2 tie; the later row wins
    }
  }
}

TEST(UffTyping, ExactlyCollinearNeighboursGiveALinearType) {
  // On a diagonal the cosine rounds just past -1; the carbon must still come out linear.
  const Molecule m = hand_molecule({8, 6, 8}, {{0.0, 0.0, 0.0}, {1.0, 1.0, 1.0}, {2.0, 2.0, 2.0}},
                                   {{0, 1, BondOrder::Double}, {1, 2, BondOrder::Double}});
  const UffAtomType t = type_of(m, 1);
  EXPECT_EQ(t.name, "C_1");
  EXPECT_EQ(t.geometry, Geometry::Linear);
}

// set_geometry reads the atom's element, neighbour count and residual valence. Nickel with four
// neighbours is square planar at residual valence 2 and tetrahedral at 1. Carbon with two is
// linear where oxygen and nitrogen are bent. Seven neighbours give Other, and none gives Unknown.
TEST(UffSetGeometry, FollowsNeighbourCountAndElement) {
  struct Case {
    std::uint64_t z;
    std::size_t neighbours;
    double residual_valence;
    Geometry geometry;
  };
  const Case cases[] = {
      {8, 2, 2.0, Geometry::Bent},
      {7, 2, 1.0, Geometry::Bent},
      {6, 2, 0.0, Geometry::Linear},
      {1, 2, -1.0, Geometry::Linear},
      {7, 3, 0.0, Geometry::TrigonalPyramidal},
      {5, 3, 0.0, Geometry::TrigonalPlanar},
      {6, 4, 0.0, Geometry::Tetrahedral},
      {28, 4, 2.0, Geometry::SquarePlanar},
      {28, 4, 1.0, Geometry::Tetrahedral},
      {54, 4, 0.0, Geometry::SquarePlanar},
      {15, 5, 0.0, Geometry::TrigonalBipyramidal},
      {16, 6, 0.0, Geometry::Octahedral},
      {92, 7, 0.0, Geometry::Other},
      {11, 0, 1.0, Geometry::Unknown},
      {6, 1, 0.0, Geometry::Linear},
  };
  for (const Case& c : cases) {
    Atom atom;
    atom.atomic_number = c.z;
    // The atom is built without a molecule, with only its element, neighbour count and residual
    // valence set.
    atom.neighbours.assign(c.neighbours, 0);
    atom.residual_valence = c.residual_valence;
    // This is a copy of the C_3 row, so set_geometry changes the copy and not the table; the cases
    // with other elements show that the row's own element does not decide the result.
    UffAtomType t = by_name("C_3");
    t.set_geometry(atom);
    EXPECT_EQ(t.geometry, c.geometry) << "Z " << c.z << ", " << c.neighbours << " neighbours";
  }
}

TEST(UffTypeFunctions, HybridisationFollowsTheRowsCoordination) {
  using enum Hybridisation;
  // By this table, N_R and N_2 both give Sp3, while H_, B_2 and metal rows such as Ti6+4 give
  // None.
  const std::pair<std::string_view, Hybridisation> cases[] = {
      {"C_3", Sp3},  {"C_R", Sp2}, {"C_2", Sp2},    {"C_1", Sp},     {"N_3", Sp3},   {"N_R", Sp3},
      {"N_2", Sp3},  {"N_1", Sp},  {"O_3", Sp3},    {"O_3_z", Sp3},  {"O_R", Sp2},   {"O_2", Sp2},
      {"O_1", Sp2},  {"S_R", Sp2}, {"S_2", Sp2},    {"S_3+2", Sp3},  {"P_3+3", Sp3}, {"H_", None},
      {"B_2", None}, {"Si3", Sp3}, {"Ti6+4", None}, {"Ce6+3", None},
  };
  for (const auto& [name, h] : cases) EXPECT_EQ(by_name(name).hybridisation(), h) << name;
}

TEST(UffTypeFunctions, TorsionConstantByPeriod) {
  // Resonant carbon gives 2.0 and S_R 1.25; selenium, tellurium and polonium rows give 0.7, 0.2
  // and 0.1; H_ and Fr give 0.0.
  const std::pair<std::string_view, double> cases[] = {
      {"C_R", 2.0},   {"S_R", 1.25}, {"Se3+2", 0.7}, {"Te3+2", 0.2},
      {"Po3+2", 0.1}, {"H_", 0.0},   {"Fr", 0.0},
  };
  for (const auto& [name, u] : cases) EXPECT_EQ(by_name(name).torsion_u(), u) << name;
}

TEST(UffTypeFunctions, ElectronegativityAndPBlock) {
  EXPECT_EQ(by_name("H_").electronegativity(), 4.53);
  EXPECT_EQ(by_name("C_3").electronegativity(), 5.34);
  EXPECT_EQ(by_name("Sb3+3").electronegativity(), 4.9);
  {
    // The logger lives only inside the block, so it counts just the two tellurium calls; both log
    // the default-value message, so the value is not kept from one call to the next.
    testing::CapturingLogger logger;
    EXPECT_EQ(by_name("Te3+2").electronegativity(), 5.0);
    EXPECT_EQ(by_name("Te3+2").electronegativity(), 5.0);
    EXPECT_EQ(logger.count("Using a default value of the electronegativity"), 2u);
  }
  // is_p_block holds for the carbon and tellurium rows, but not for hydrogen or iron.
  EXPECT_TRUE(by_name("C_3").is_p_block());
  EXPECT_TRUE(by_name("Te3+2").is_p_block());
  EXPECT_FALSE(by_name("H_").is_p_block());
  EXPECT_FALSE(by_name("Fe6+2").is_p_block());
}

}  // namespace
}  // namespace varnu::ff::uff
