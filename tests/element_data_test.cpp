/*
 * Checks the element data and per-atom rules on Atom: symbol lookup, the covalent radius, maximal
 * valence and electronegativity tables with their logged fallbacks, the group and period formulas,
 * valence and unpaired electron counts, the bonding-distance test, the d8 check, octet excess and
 * p-block membership. The element helper builds bare atoms by atomic number. The CapturingLogger
 * objects let a test read the records made by the lookups after the logger was created, so an
 * empty record list proves that a lookup logged nothing.
 */
#include "atoms.hpp"

#include <gtest/gtest.h>

#include "support.hpp"

namespace varnu {
namespace {

using connectivity::BondedPair;
using connectivity::BondOrder;

// Each neighbour is index 0; the cases below vary only how many neighbours there are.
Atom element(std::uint64_t z, std::size_t neighbour_count = 0) {
  Atom atom;
  atom.atomic_number = z;
  atom.neighbours.assign(neighbour_count, 0);
  return atom;
}

TEST(AtomicNumber, MatchesSymbolsExactly) {
  EXPECT_EQ(atomic_number_from_symbol("C").value(), 6u);
  EXPECT_EQ(atomic_number_from_symbol("Cl").value(), 17u);
  EXPECT_EQ(atomic_number_from_symbol("Og").value(), 118u);
  // The lookup is exact: a lowercase symbol, an uppercase second letter, padding on either side,
  // an empty string and a symbol that is not in the table all fail with the same message.
  for (const char* bad : {"c", "CL", " C", "D", "", "C "}) {
    auto result = atomic_number_from_symbol(bad);
    ASSERT_FALSE(result.is_ok()) << bad;
    EXPECT_EQ(result.error(),
              "Cannot create an atomic number from a symbol not in the periodic table");
  }
  // Atom::from_symbol does not return the error; it raises it as a fatal error with the same text.
  EXPECT_FATAL(Atom::from_symbol("Xx"),
               "Cannot create an atomic number from a symbol not in the periodic table");
  Atom fe = Atom::from_symbol("Fe");
  EXPECT_EQ(fe.atomic_number, 26u);
  EXPECT_EQ(fe.symbol(), "Fe");
  EXPECT_TRUE(fe.neighbours.empty());
}

TEST(ElementTables, EndsAndDefaultsWithTheirRecords) {
  testing::CapturingLogger logger;
  // Element 86 is the last one with a stored radius, so these lookups stay inside the table and
  // must log nothing (checked below).
  EXPECT_DOUBLE_EQ(element(86).covalent_radius(), 1.5);
  EXPECT_EQ(element(19).covalent_radius(), 102 * 0.01);  // potassium, same stored value as chlorine
  EXPECT_EQ(element(57).covalent_radius(), 207 * 0.01);  // a value where * 0.01 and / 100 differ
  EXPECT_EQ(element(71).covalent_radius(), 175 * 0.01);
  EXPECT_EQ(element(72).covalent_radius(), 187 * 0.01);
  EXPECT_TRUE(logger.records.empty());
  // Element 87 is past the table, so the lookup returns the guessed 2.0 and logs a warning under
  // the target varnu::atoms.
  EXPECT_EQ(element(87).covalent_radius(), 2.0);
  EXPECT_EQ(logger.messages().back(),
            "Covalent radius for atom 86 is not defined. Guessing at 2 Å");
  EXPECT_EQ(logger.records.back().level, log::Level::Warn);
  EXPECT_EQ(logger.records.back().target, "varnu::atoms");

  // Elements 2, 10 and 18 give 0 but 36 gives 2. Element 39 has no entry, so it returns 6 and logs
  // the message checked below.
  EXPECT_EQ(element(38).maximal_valence(), 2u);
  EXPECT_EQ(element(2).maximal_valence(), 0u);
  EXPECT_EQ(element(10).maximal_valence(), 0u);
  EXPECT_EQ(element(18).maximal_valence(), 0u);
  EXPECT_EQ(element(36).maximal_valence(), 2u);
  EXPECT_EQ(element(39).maximal_valence(), 6u);
  EXPECT_EQ(logger.messages().back(),
            "Did not find a value maximal valence value for atomic number 39");

  // Elements 51 and 1 have stored values. Element 52 has no value, so it falls back to 5.0 and
  // logs that a default was used.
  EXPECT_EQ(element(51).electronegativity(), 4.9);
  EXPECT_EQ(element(1).electronegativity(), 4.53);
  EXPECT_EQ(element(52).electronegativity(), 5.0);
  EXPECT_EQ(logger.messages().back(), "Using a default value of the electronegativity");
}

TEST(ElementFormulas, GroupsAndPeriodsAcrossTheTable) {
  const std::pair<std::uint64_t, std::uint64_t> groups[] = {
      {1, 1},   {2, 18},  {3, 1},   {4, 2},   {5, 13},  {6, 14},  {10, 18}, {11, 1},   {12, 2},
      {13, 13}, {18, 18}, {19, 1},  {21, 3},  {30, 12}, {31, 13}, {36, 18}, {54, 18},  {55, 1},
      {56, 2},  {72, 4},  {80, 12}, {86, 18}, {87, 1},  {88, 2},  {104, 4}, {112, 12}, {118, 18},
  };
  for (auto [z, g] : groups) EXPECT_EQ(element(z).group(), g) << "Z " << z;

  testing::CapturingLogger logger;
  // These four atomic numbers return group 0 and log one Info record each, so the count is exactly
  // 4.
  for (std::uint64_t z : {57u, 71u, 89u, 103u}) EXPECT_EQ(element(z).group(), 0u) << "Z " << z;
  EXPECT_EQ(logger.count("Lanthanides and actinides do not have a defined group. Returning 0"), 4u);
  EXPECT_EQ(logger.records.back().level, log::Level::Info);

  const std::pair<std::uint64_t, std::uint64_t> periods[] = {
      {1, 1},  {2, 1},  {3, 2},  {10, 2}, {11, 3}, {18, 3}, {19, 4},
      {36, 4}, {37, 5}, {54, 5}, {55, 6}, {86, 6}, {87, 7}, {118, 7},
  };
  // Each period starts right after an element of group 18. For example, 2 is still period 1, 3
  // begins period 2, and 87 begins period 7.
  for (auto [z, p] : periods) EXPECT_EQ(element(z).period(), p) << "Z " << z;
}

TEST(ElementFormulas, ValenceAndUnpairedElectrons) {
  // The expected values equal the group for elements 1, 2, 26 and 30, and the group minus 10 for
  // 5, 6, 8 and 9 (for example 6 is in group 14, and 14 − 10 = 4).
  const std::pair<std::uint64_t, std::int32_t> valence[] = {{1, 1},  {2, 18},  {6, 4}, {8, 6},
                                                            {26, 8}, {30, 12}, {9, 7}, {5, 3}};
  for (auto [z, v] : valence) EXPECT_EQ(element(z).valence_electrons(), v) << "Z " << z;
  {
    testing::CapturingLogger logger;
    // Element 58 has no group, so its valence is 0. This single call logs the group message twice.
    EXPECT_EQ(element(58).valence_electrons(), 0);
    EXPECT_EQ(logger.count("Lanthanides and actinides do not have a defined group. Returning 0"),
              2u);
  }

  struct Case {
    std::uint64_t z;
    std::size_t neighbours;
    std::int32_t unpaired;
  };
  // A negative count is returned as it is: carbon with five neighbours gives -1.
  const Case cases[] = {{5, 0, 3},   {6, 4, 0},  {7, 3, 0},  {8, 1, 1},
                        {10, 0, 18}, {6, 5, -1}, {17, 1, 0}, {16, 2, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(element(c.z, c.neighbours).unpaired_electrons(), c.unpaired) << "Z " << c.z;
  }
  testing::CapturingLogger logger;
  // Element 11, and hydrogen with one neighbour, fall to the unknown case. Each returns 0 and logs
  // once, so the count is 2.
  EXPECT_EQ(element(11).unpaired_electrons(), 0);
  EXPECT_EQ(element(1, 1).unpaired_electrons(), 0);
  EXPECT_EQ(logger.count("Unknown number of unpaired electrons. Returning 0"), 2u);
}

TEST(AtomTests, BondingDistanceBoundary) {
  Atom c = element(6);
  Atom h = element(1);
  h.position = {1.39, 0.0, 0.0};
  // Bonding is symmetric. The limit for carbon and hydrogen lies between 1.39 and 1.40.
  EXPECT_TRUE(c.is_bonded_to(h));
  EXPECT_TRUE(h.is_bonded_to(c));
  h.position = {1.40, 0.0, 0.0};
  EXPECT_FALSE(c.is_bonded_to(h));
  // A distance below 1e-8 counts as no bond, and so does a NaN distance, because every comparison
  // with NaN is false.
  h.position = {5e-9, 0.0, 0.0};
  EXPECT_FALSE(c.is_bonded_to(h));
  h.position = {std::nan(""), 0.0, 0.0};
  EXPECT_FALSE(c.is_bonded_to(h));

  // Below 1e-8 no radius is looked up, so no record even for an element without a radius.
  testing::CapturingLogger logger;
  Atom fr = element(87);
  EXPECT_FALSE(fr.is_bonded_to(element(87)));
  EXPECT_TRUE(logger.records.empty());
}

TEST(AtomTests, D8Configuration) {
  auto d8 = [](std::uint64_t z, double residual) {
    Atom a = element(z);
    a.residual_valence = residual;
    return a.is_d8();
  };
  // The residual valence is compared without tolerance, so 2.0000001 already fails.
  EXPECT_TRUE(d8(28, 2.0));
  EXPECT_TRUE(d8(46, 2.0));
  EXPECT_TRUE(d8(78, 2.0));
  EXPECT_TRUE(d8(30, 4.0));
  EXPECT_FALSE(d8(48, 4.0));  // cadmium is outside the d-block ranges
  EXPECT_FALSE(d8(28, 2.0000001));
  EXPECT_FALSE(d8(6, -4.0));
}

TEST(AtomTests, OctetExcessCountsOnlyTheAtomsOwnBonds) {
  // The atom sits at index 0 with count single bonds to atoms 1..count, plus one bond 7–8. That
  // extra bond involves the atom only when count is at least 7.
  auto with_single_bonds = [](std::uint64_t z, int count) {
    Atom a = element(z);
    a.index = 0;
    std::vector<BondedPair> bonds;
    for (int n = 1; n <= count; ++n) bonds.push_back(BondedPair::make(0, n));
    bonds.push_back(BondedPair::make(7, 8));  // not the atom's
    return a.exceeds_octet(bonds);
  };
  // Nitrogen gives 5 + 4 = 9 > 8 and carbon gives 4 + 4 = 8, which is not above. Sulfur gives 6 +
  // 6 = 12. Hydrogen is never reported as exceeding, even with 20 bonds.
  EXPECT_TRUE(with_single_bonds(7, 4));
  EXPECT_FALSE(with_single_bonds(6, 4));
  EXPECT_TRUE(with_single_bonds(16, 6));
  EXPECT_FALSE(with_single_bonds(1, 20));

  Atom n = element(7);
  n.index = 1;
  // The atom is index 1 and appears both first and second in a pair, so a bond counts whichever
  // side the atom is on.
  std::vector<BondedPair> bonds = {BondedPair::make(0, 1), BondedPair::make(1, 2),
                                   BondedPair::make(3, 1)};
  bonds[1].order = BondOrder::Double;
  bonds[2].order = BondOrder::Double;  // 5 + 1 + 2 + 2 = 10
  EXPECT_TRUE(n.exceeds_octet(bonds));
  bonds[1].order = BondOrder::OneAndAHalf;
  bonds[2].order = BondOrder::Single;  // 5 + 1 + 1.5 + 1 = 8.5
  EXPECT_TRUE(n.exceeds_octet(bonds));
  bonds[1].order = BondOrder::Single;  // exactly 8 is not above
  EXPECT_FALSE(n.exceeds_octet(bonds));
}

TEST(ElementTables, PBlock) {
  // The passing set includes 10 and 118, so group-18 elements from period 2 on count as p-block.
  // Element 2, element 30 and the d-block end 112 do not.
  for (std::uint64_t z : {5u, 6u, 10u, 13u, 36u, 49u, 86u, 113u, 118u}) {
    EXPECT_TRUE(element(z).is_p_block()) << "Z " << z;
  }
  for (std::uint64_t z : {1u, 2u, 3u, 12u, 30u, 57u, 112u}) {
    EXPECT_FALSE(element(z).is_p_block()) << "Z " << z;
  }
}

}  // namespace
}  // namespace varnu
