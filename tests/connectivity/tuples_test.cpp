/*
 * Checks equality and hashing of index tuples through their canonical order. Pairs ignore order,
 * angles keep their centre and ignore which end comes first, and dihedrals equal their reverse.
 * Impropers keep the first atom and sort the other three. Each hash is compared with a direct
 * SipHash-1-3 over the length and canonical entries under fixed keys, and BondedPair equality is
 * checked to ignore both index order and bond order. Seeded keyed sets take successive keys.
 */
#include "connectivity/tuples.hpp"

#include <gtest/gtest.h>

#include "connectivity/bonds.hpp"
#include "pairs.hpp"
#include "platform/keyed.hpp"
#include "support.hpp"

namespace varnu::connectivity {
namespace {

// Uses the type's own KeyedHash with fixed keys, {7, 11} by default, so results are reproducible
// and comparable with hash_of_words.
template <class T>
std::uint64_t hash_of(const T& value, platform::HashKeys keys = {7, 11}) {
  return platform::KeyedHash<T>{keys}(value);
}

// The hash of a tuple is SipHash-1-3 of its length and canonical entries, 8 bytes each.
std::uint64_t hash_of_words(std::initializer_list<std::uint64_t> words,
                            platform::HashKeys keys = {7, 11}) {
  platform::SipHasher13 hasher(keys.k0, keys.k1);
  for (auto w : words) hasher.write_u64(w);
  return hasher.finish();
}

TEST(Tuples, PairsEqualInEitherOrder) {
  EXPECT_EQ((Pair{3, 5}), (Pair{5, 3}));
  EXPECT_NE((Pair{3, 5}), (Pair{3, 6}));
  EXPECT_EQ(hash_of(Pair{3, 5}), hash_of(Pair{5, 3}));
  // Pair {5, 3} hashes as length 2, then 3 and 5 in ascending order.
  EXPECT_EQ(hash_of(Pair{5, 3}), hash_of_words({2, 3, 5}));
}

TEST(Tuples, AnglesKeepTheirCentre) {
  EXPECT_EQ((Angle{1, 0, 2}), (Angle{2, 0, 1}));
  EXPECT_NE((Angle{1, 0, 2}), (Angle{0, 1, 2}));
  // Angle {2, 0, 1} hashes as length 3, then 1, 0, 2: the ends are sorted around the centre 0.
  EXPECT_EQ(hash_of(Angle{2, 0, 1}), hash_of_words({3, 1, 0, 2}));
}

TEST(Tuples, DihedralsCompareReversedUnlessTheFirstIndexIsLower) {
  EXPECT_EQ((Dihedral{0, 1, 2, 3}), (Dihedral{3, 2, 1, 0}));
  EXPECT_NE((Dihedral{0, 1, 2, 3}), (Dihedral{0, 2, 1, 3}));
  // The first index 1 is above the last index 0, so the tuple is reversed to 0, 3, 2, 1.
  EXPECT_EQ((Dihedral{1, 2, 3, 0}.canonical()), (std::array<Index, 4>{0, 3, 2, 1}));
  EXPECT_EQ((Dihedral{1, 2, 3, 0}), (Dihedral{0, 3, 2, 1}));
  // Equal ends are always taken reversed, so these two are different keys.
  EXPECT_EQ((Dihedral{5, 1, 2, 5}.canonical()), (std::array<Index, 4>{5, 2, 1, 5}));
  EXPECT_EQ((Dihedral{5, 2, 1, 5}.canonical()), (std::array<Index, 4>{5, 1, 2, 5}));
  EXPECT_NE((Dihedral{5, 1, 2, 5}), (Dihedral{5, 2, 1, 5}));
  // Dihedral {3, 2, 1, 0} reverses to 0, 1, 2, 3, which is hashed after the length 4.
  EXPECT_EQ(hash_of(Dihedral{3, 2, 1, 0}), hash_of_words({4, 0, 1, 2, 3}));
}

TEST(Tuples, ImpropersIgnoreTheOrderOfTheOuterAtoms) {
  EXPECT_EQ((Improper{0, 3, 1, 2}), (Improper{0, 2, 3, 1}));
  EXPECT_EQ((Improper{0, 3, 1, 2}), (Improper{0, 1, 2, 3}));
  EXPECT_NE((Improper{1, 0, 2, 3}), (Improper{0, 1, 2, 3}));
  // The first index 9 stays first; the outer atoms 7, 2, 4 are sorted to 2, 4, 7.
  EXPECT_EQ((Improper{9, 7, 2, 4}.canonical()), (std::array<Index, 4>{9, 2, 4, 7}));
  EXPECT_EQ(hash_of(Improper{0, 3, 1, 2}), hash_of_words({4, 0, 1, 2, 3}));
}

TEST(Tuples, BondsAreIdentifiedByTheirAtomsAlone) {
  BondedPair a = BondedPair::make(2, 7);
  a.order = BondOrder::Double;
  BondedPair b = BondedPair::make(7, 2);
  // make keeps the given order in i, and the order defaults to Single; only equality and hashing
  // canonicalise.
  EXPECT_EQ(b.i, 7u);
  EXPECT_EQ(b.order, BondOrder::Single);
  EXPECT_EQ(a, b);
  EXPECT_EQ(hash_of(a), hash_of(b));
  EXPECT_EQ(hash_of(a), hash_of_words({2, 2, 7, 2, 2, 7}));

  auto set = platform::make_keyed_set<BondedPair>();
  set.insert(a);
  EXPECT_TRUE(set.contains(b));
  // The set returns the element it stored, so a lookup with b finds a's Double order.
  EXPECT_EQ(set.find(b)->order, BondOrder::Double);

  EXPECT_FATAL(BondedPair::make(4, 4), "Cannot create a bonded pair between identical atoms");
}

TEST(Tuples, BondOrderValues) {
  EXPECT_EQ(value(BondOrder::Single), 1.0);
  EXPECT_EQ(value(BondOrder::OneAndAHalf), 1.5);
  EXPECT_EQ(value(BondOrder::Double), 2.0);
  EXPECT_EQ(value(BondOrder::Triple), 3.0);
  EXPECT_EQ(value(BondOrder::Quadruple), 4.0);
}

TEST(Tuples, EqualHashesNeedTheSameKeys) {
  // Equal pairs hash alike only under the same keys.
  EXPECT_NE(hash_of(Pair{3, 5}, {1, 2}), hash_of(Pair{3, 5}, {2, 2}));
  // Sets take successive keys, so two sets of the same contents may iterate differently.
  platform::seed_hash_keys({100, 200});
  auto first = platform::make_keyed_set<Pair>();
  auto second = platform::make_keyed_set<Pair>();
  EXPECT_EQ(first.hash_function().keys.k0, 100u);
  EXPECT_EQ(second.hash_function().keys.k0, 101u);
  EXPECT_EQ(second.hash_function().keys.k1, 200u);
}

}  // namespace
}  // namespace varnu::connectivity
