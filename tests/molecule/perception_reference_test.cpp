// The perception takes short cuts (one atom list for all turns, per-atom counters, sorted partner
// lists); this compares it with the step-by-step procedure on random clusters.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <vector>

#include "io/xyz.hpp"
#include "molecule.hpp"
#include "support.hpp"

namespace varnu {
namespace {

using connectivity::Angle;
using connectivity::BondedPair;
using connectivity::BondOrder;
using connectivity::Dihedral;
using connectivity::Improper;

// Counts by scanning the whole bond set, as the step-by-step procedure requires.
std::size_t bonds_containing(const Molecule& m, Index atom) {
  std::size_t count = 0;
  for (const auto& b : m.bonds) count += (b.i == atom || b.j == atom) ? 1 : 0;
  return count;
}

bool bonded(const Molecule& m, Index a, Index b) {
  return m.bonds.contains(BondedPair{a, b, BondOrder::Single});
}

// Every step as plainly as it can be written: atom records rebuilt per turn, bond-set scans for
// every count and every bonded test.
Molecule reference(const std::string& path) {
  // value() assumes the freshly written file reads without error.
  io::XyzData data = io::read_xyz(path).value();
  Molecule m;
  m.coordinates = data.coordinates;
  m.atomic_numbers = data.atomic_numbers;
  const Index n = m.atomic_numbers.size();

  for (Index a = 0; a < n; ++a) {
    // Records are rebuilt each turn so that neighbours and bonding tests see the bonds added on
    // earlier turns.
    const std::vector<Atom> atoms = m.atoms();
    std::vector<std::pair<Index, double>> candidates;
    for (Index b = 0; b < n; ++b) {
      if (!atoms[a].is_bonded_to(atoms[b])) continue;
      const double dx = atoms[a].position[0] - atoms[b].position[0];
      const double dy = atoms[a].position[1] - atoms[b].position[1];
      const double dz = atoms[a].position[2] - atoms[b].position[2];
      candidates.emplace_back(b, std::sqrt(dx * dx + dy * dy + dz * dz));
    }
    // stable_sort keeps equal distances in ascending b, which matters because the grid produces
    // ties.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const auto& x, const auto& y) { return x.second < y.second; });
    for (const auto& [b, d] : candidates) {
      const BondedPair bond = BondedPair::make(a, b);
      if (m.bonds.contains(bond)) continue;
      const std::size_t na = bonds_containing(m, a);
      const std::size_t nb = bonds_containing(m, b);
      // A bond is refused once either atom already has as many bonds as its maximal valence.
      if (na >= atoms[a].maximal_valence() || nb >= atoms[b].maximal_valence()) {
        // The text must match the fast build's message exactly, as the refusals are compared
        // string by string.
        VARNU_INFO(MOLECULE_TARGET, "Not adding bond {}-{}. One exceeded the maximal valance", a,
                   b);
        continue;
      }
      m.bonds.insert(bond);
    }
  }

  const std::vector<Atom> records = m.atoms();
  // Orders are perceived on a vector copy, adjusted there, and the set is refilled from it.
  std::vector<BondedPair> list(m.bonds.begin(), m.bonds.end());
  for (auto& bond : list) BondedPair::perceive_order(bond, records);
  for (const Atom& r : records) {
    // Only period-2 atoms beyond the octet are changed: two or more doubles become 1.5, and
    // triples become single when the atom has three or more neighbours.
    if (!r.exceeds_octet(list) || r.period() != 2) continue;
    const auto mine = [&](const BondedPair& b) { return b.i == r.index || b.j == r.index; };
    const auto doubles = std::count_if(list.begin(), list.end(), [&](const BondedPair& b) {
      return mine(b) && b.order == BondOrder::Double;
    });
    if (doubles >= 2) {
      for (auto& b : list)
        if (mine(b) && b.order == BondOrder::Double) b.order = BondOrder::OneAndAHalf;
    }
    if (r.neighbours.size() >= 3) {
      for (auto& b : list)
        if (mine(b) && b.order == BondOrder::Triple) b.order = BondOrder::Single;
    }
  }
  m.bonds.clear();
  for (const auto& b : list) m.bonds.insert(b);

  if (n >= 3 && !m.bonds.empty()) {
    // Every ordered pair of distinct neighbours a, b of each centre c yields an angle a-c-b.
    for (Index c = 0; c < n; ++c)
      for (Index a = 0; a < n; ++a)
        if (a != c && bonded(m, a, c))
          for (Index b = 0; b < n; ++b)
            if (b != a && b != c && bonded(m, b, c) && !m.angles.contains(Angle{a, c, b}))
              m.angles.insert(Angle{a, c, b});
  }
  if (n >= 4) {
    const auto lists = neighbour_lists(m.atoms());
    // Dihedrals extend each bond at both ends by any neighbour other than the bond's far atom.
    for (const auto& bond : m.bonds)
      for (Index i : lists[bond.i])
        if (i != bond.j)
          for (Index l : lists[bond.j])
            if (l != bond.i) m.dihedrals.insert(Dihedral{i, bond.i, bond.j, l});
    // Impropers arise only at atoms with exactly three neighbours.
    for (Index c = 0; c < n; ++c)
      if (lists[c].size() == 3)
        m.impropers.insert(Improper{c, lists[c][0], lists[c][1], lists[c][2]});
  }
  return m;
}

// Every pair (a, b) of distinct atoms without a bond with a above b, a then b ascending.
std::vector<std::pair<Index, Index>> reference_pairs(const Molecule& m) {
  std::vector<std::pair<Index, Index>> out;
  const Index n = m.atomic_numbers.size();
  // The a > b test keeps each unordered pair once, ordered by a then b, and the fast build must
  // list them in that same order.
  for (Index a = 0; a < n; ++a)
    for (Index b = 0; b < n; ++b)
      if (a != b && !bonded(m, a, b) && a > b) out.emplace_back(a, b);
  return out;
}

template <class Set, class F>
auto sorted(const Set& set, F form) {
  std::vector<decltype(form(*set.begin()))> out;
  for (const auto& x : set) out.push_back(form(x));
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::string> refusals(const testing::CapturingLogger& logger) {
  std::vector<std::string> out;
  for (const auto& r : logger.records) {
    // rfind at position 0 is a prefix test.
    if (r.message.rfind("Not adding bond", 0) == 0) out.push_back(r.message);
  }
  return out;
}

TEST(PerceptionReference, RandomClustersMatchTheStepByStepProcedure) {
  const std::vector<std::string> symbols = {"H", "H", "H",  "C", "C", "N",  "O",
                                            "B", "F", "He", "S", "P", "Si", "Cl"};
  std::mt19937_64 rng(20240611);
  testing::ScratchDir dir;
  for (int trial = 0; trial < 150; ++trial) {
    // Two to 23 atoms in a cube of side 1.5 to 5.4 Å; hydrogen is listed three times to draw it
    // more often.
    const int atoms = 2 + static_cast<int>(rng() % 22);
    const double side = 1.5 + static_cast<double>(rng() % 40) / 10.0;
    // Positions on a 0.1 Å grid, so that equal distances (and atoms on one spot) occur.
    std::uniform_int_distribution<int> grid(0, static_cast<int>(side * 10));
    std::string text = "count\ncomment\n";
    for (int a = 0; a < atoms; ++a) {
      text += fmt::format("{} {} {} {}\n", symbols[rng() % symbols.size()], grid(rng) / 10.0,
                          grid(rng) / 10.0, grid(rng) / 10.0);
    }
    const std::string path = dir.write("cluster.xyz", text).string();
    SCOPED_TRACE(text);

    testing::CapturingLogger fast_log;
    const Molecule fast = Molecule::from_xyz_file(path);
    const auto fast_refusals = refusals(fast_log);
    // Clearing here leaves only the reference's messages for the comparison at the end.
    fast_log.records.clear();
    const Molecule slow = reference(path);

    const auto bond_form = [](const BondedPair& b) {
      return std::array<Index, 3>{b.i, b.j, static_cast<Index>(b.order)};
    };
    const auto angle_form = [](const Angle& a) { return std::array<Index, 3>{a.i, a.j, a.k}; };
    const auto dihedral_form = [](const Dihedral& d) {
      return std::array<Index, 4>{d.i, d.j, d.k, d.l};
    };
    const auto improper_form = [](const Improper& i) { return i.canonical(); };
    EXPECT_EQ(sorted(fast.bonds, bond_form), sorted(slow.bonds, bond_form));
    EXPECT_EQ(sorted(fast.angles, angle_form), sorted(slow.angles, angle_form));
    EXPECT_EQ(sorted(fast.dihedrals, dihedral_form), sorted(slow.dihedrals, dihedral_form));
    EXPECT_EQ(sorted(fast.impropers, improper_form), sorted(slow.impropers, improper_form));
    std::vector<std::pair<Index, Index>> fast_pairs;
    for (const Pair p : fast.non_bonded_pairs) fast_pairs.emplace_back(p.i, p.j);
    EXPECT_EQ(fast_pairs, reference_pairs(slow));
    EXPECT_EQ(fast.non_bonded_pairs.size(), fast_pairs.size());
    EXPECT_EQ(fast_refusals, refusals(fast_log));
    // Stops at the first failing trial so one difference is not repeated across later trials.
    if (HasFailure()) break;
  }
}

}  // namespace
}  // namespace varnu
