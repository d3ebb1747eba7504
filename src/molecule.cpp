#include "molecule.hpp"

#include <algorithm>
#include <cmath>

#include "io/xyz.hpp"
#include "platform/fatal.hpp"
#include "platform/index.hpp"
#include "platform/log.hpp"

namespace varnu {

using connectivity::BondedPair;
using connectivity::BondOrder;

std::vector<Atom> Molecule::atoms() const {
  const std::size_t n = atomic_numbers.size();
  if (coordinates.size() < n) platform::fatal("N_atoms != N_coords");

  std::vector<Atom> list(n);
  // Per-atom sums of bond orders; all orders are multiples of 0.5, so summing first gives the
  // same value as subtracting bond by bond.
  std::vector<double> order_sums(n, 0.0);
  // One walk over the set gives every atom its neighbours in the set's iteration order, the same
  // order a walk per atom would give.
  for (const BondedPair& bond : bonds) {
    const double v = connectivity::value(bond.order);
    if (bond.i < n) {
      list[bond.i].neighbours.push_back(bond.j);
      order_sums[bond.i] += v;
    }
    if (bond.j < n) {
      list[bond.j].neighbours.push_back(bond.i);
      order_sums[bond.j] += v;
    }
  }
  for (std::size_t i = 0; i < n; ++i) {
    Atom& atom = list[i];
    atom.index = i;
    atom.atomic_number = atomic_numbers[i];
    atom.position = coordinates[i];
    atom.residual_valence = 0.0;
  }

  std::int32_t budget = charge;
  for (std::size_t i = 0; i < n; ++i) {
    Atom& atom = list[i];
    double x = static_cast<double>(atom.valence_electrons());
    x -= order_sums[i];
    while (x > 2.0) x -= 2.0;
    if (std::fabs(x) > 1e-6) {
      if (budget > 0) {
        x += 1.0;
        --budget;
      } else if (budget < 0) {
        x -= 1.0;
        ++budget;
      }
    }
    atom.residual_valence = x;
  }
  return list;
}

std::vector<Index> Molecule::neighbours(Index i) const {
  std::vector<Index> out;
  for (const BondedPair& bond : bonds) {
    if (bond.i == i || bond.j == i) out.push_back(bond.i != i ? bond.i : bond.j);
  }
  return out;
}

std::vector<std::vector<Index>> neighbour_lists(const std::vector<Atom>& atoms) {
  std::vector<std::vector<Index>> out;
  out.reserve(atoms.size());
  for (const Atom& atom : atoms) out.push_back(atom.neighbours);
  return out;
}

namespace {

// A possible bonding partner of the atom whose turn it is, with its distance from that atom.
struct Candidate {
  Index index;
  double distance;
};

double distance_between(const Atom& a, const Atom& b) {
  const double dx = a.position[0] - b.position[0];
  const double dy = a.position[1] - b.position[1];
  const double dz = a.position[2] - b.position[2];
  return std::sqrt((dx * dx + dy * dy) + dz * dz);
}

// Candidate lists of every atom, each in ascending index order, with the test and the distance
// of `Atom::is_bonded_to`. Only for atoms whose radius look-ups log nothing: then the test is
// symmetric (the squared differences and the sum of the two radii do not depend on the order of
// the atoms), so each unordered pair is tested once.
std::vector<std::vector<Candidate>> all_candidates(const std::vector<Atom>& atoms) {
  const std::size_t n = atoms.size();
  std::vector<std::vector<Candidate>> candidates(n);
  std::vector<double> radii(n);
  for (std::size_t a = 0; a < n; ++a) radii[a] = atoms[a].covalent_radius();
  for (std::size_t a = 0; a < n; ++a) {
    const Vec3 pa = atoms[a].position;
    const double ra = radii[a];
    for (std::size_t b = a + 1; b < n; ++b) {
      const Vec3& pb = atoms[b].position;
      const double dx = pa[0] - pb[0];
      const double dy = pa[1] - pb[1];
      const double dz = pa[2] - pb[2];
      const double squared = (dx * dx + dy * dy) + dz * dz;
      const double limit = 1.3 * (ra + radii[b]);
      // The square root rounds monotonically, so a square clearly above the squared limit can
      // never give a distance below the limit; this skips the root for almost every pair.
      if (squared > limit * limit * (1.0 + 1e-12)) continue;
      const double d = std::sqrt(squared);
      if (d < 1e-8) continue;
      if (limit > d) {
        candidates[a].push_back({b, d});
        candidates[b].push_back({a, d});
      }
    }
  }
  return candidates;
}

// Bond step: every atom in index order takes its turn and bonds its candidates, nearest first,
// while both atoms stay below their maximal valences.
void perceive_bonds(Molecule& molecule) {
  const std::vector<Atom> atoms = molecule.atoms();  // no bonds yet; positions and elements only
  const std::size_t n = atoms.size();
  // When some radius look-up logs a record that a logger will see, every turn runs its own search
  // so that the records come in the order of the turns.
  bool radius_records = false;
  if (log::enabled(log::Level::Warn)) {
    for (const Atom& atom : atoms) {
      radius_records = radius_records || atom.atomic_number > COVALENT_RADII.size();
    }
  }
  std::vector<std::vector<Candidate>> candidates;
  if (!radius_records) candidates = all_candidates(atoms);
  std::vector<std::vector<Index>> bonded(n);  // per atom, its partners so far

  std::vector<Candidate> turn;
  for (std::size_t a = 0; a < n; ++a) {
    if (radius_records) {
      turn.clear();
      for (std::size_t b = 0; b < n; ++b) {
        if (atoms[a].is_bonded_to(atoms[b]))
          turn.push_back({b, distance_between(atoms[a], atoms[b])});
      }
    } else {
      turn.swap(candidates[a]);
      std::vector<Candidate>().swap(candidates[a]);
    }
    std::stable_sort(turn.begin(), turn.end(), [](const Candidate& x, const Candidate& y) {
      return x.distance < y.distance;
    });
    for (const Candidate& candidate : turn) {
      const Index b = candidate.index;
      const BondedPair bond = BondedPair::make(a, b);
      const std::vector<Index>& partners = bonded[a];
      if (std::find(partners.begin(), partners.end(), b) != partners.end()) continue;
      const std::uint64_t count_a = bonded[a].size();
      const std::uint64_t count_b = bonded[b].size();
      const bool refused =
          count_a >= atoms[a].maximal_valence() || count_b >= atoms[b].maximal_valence();
      if (refused) {
        VARNU_INFO(MOLECULE_TARGET, "Not adding bond {}-{}. One exceeded the maximal valance", a,
                   b);
        continue;
      }
      molecule.bonds.insert(bond);
      bonded[a].push_back(b);
      bonded[b].push_back(a);
    }
  }
}

// Bond orders and octet corrections, then the write-back into the bond set.
void perceive_orders(Molecule& molecule) {
  const std::vector<Atom> records = molecule.atoms();
  std::vector<BondedPair> order_list(molecule.bonds.begin(), molecule.bonds.end());
  for (BondedPair& bond : order_list) BondedPair::perceive_order(bond, records);

  // Positions in the order list of each atom's bonds, in list order.
  std::vector<std::vector<std::size_t>> incident(records.size());
  for (std::size_t p = 0; p < order_list.size(); ++p) {
    incident[order_list[p].i].push_back(p);
    incident[order_list[p].j].push_back(p);
  }

  std::vector<BondedPair> own_bonds;
  for (const Atom& r : records) {
    const std::vector<std::size_t>& mine = incident[r.index];
    // Bonds without the atom add nothing to the octet test, so it may see only the atom's own.
    own_bonds.clear();
    for (std::size_t p : mine) own_bonds.push_back(order_list[p]);
    if (!r.exceeds_octet(own_bonds)) continue;
    if (r.period() != 2) continue;
    std::size_t doubles = 0;
    for (std::size_t p : mine) doubles += order_list[p].order == BondOrder::Double ? 1 : 0;
    if (doubles >= 2) {
      for (std::size_t p : mine) {
        if (order_list[p].order == BondOrder::Double) order_list[p].order = BondOrder::OneAndAHalf;
      }
    }
    if (r.neighbours.size() >= 3) {
      for (std::size_t p : mine) {
        if (order_list[p].order == BondOrder::Triple) order_list[p].order = BondOrder::Single;
      }
    }
  }

  molecule.bonds.clear();
  for (const BondedPair& bond : order_list) molecule.bonds.insert(bond);
}

// Each atom's bonded atoms in ascending order, from the bond set.
std::vector<std::vector<Index>> sorted_partners(const Molecule& molecule) {
  std::vector<std::vector<Index>> partners(molecule.atomic_numbers.size());
  for (const BondedPair& bond : molecule.bonds) {
    platform::at(partners, bond.i).push_back(bond.j);
    platform::at(partners, bond.j).push_back(bond.i);
  }
  for (auto& list : partners) std::sort(list.begin(), list.end());
  return partners;
}

void perceive_angles(Molecule& molecule, const std::vector<std::vector<Index>>& partners) {
  // Centre, then lower end, then higher end ascending: every angle is stored with its lower end
  // first, and its reversed offer would be a duplicate.
  for (Index c = 0; c < partners.size(); ++c) {
    const std::vector<Index>& around = partners[c];
    for (std::size_t x = 0; x < around.size(); ++x) {
      for (std::size_t y = x + 1; y < around.size(); ++y) {
        molecule.angles.insert(connectivity::Angle{around[x], c, around[y]});
      }
    }
  }
}

void perceive_dihedrals_and_impropers(Molecule& molecule) {
  const std::vector<std::vector<Index>> lists = neighbour_lists(molecule.atoms());
  for (const BondedPair& bond : molecule.bonds) {
    const Index j = bond.i;
    const Index k = bond.j;
    for (Index i : platform::at(lists, j)) {
      if (i == k) continue;
      for (Index l : platform::at(lists, k)) {
        if (l == j) continue;
        molecule.dihedrals.insert(connectivity::Dihedral{i, j, k, l});
      }
    }
  }
  for (Index c = 0; c < lists.size(); ++c) {
    const std::vector<Index>& around = lists[c];
    if (around.size() == 3) {
      molecule.impropers.insert(connectivity::Improper{c, around[0], around[1], around[2]});
    }
  }
}

}  // namespace

Molecule Molecule::from_xyz_file(std::string_view path) {
  auto read = io::read_xyz(path);
  if (!read.is_ok()) platform::fatal(std::string(read.error()));
  io::XyzData data = std::move(read).value();

  Molecule molecule;
  molecule.coordinates = std::move(data.coordinates);
  molecule.atomic_numbers = std::move(data.atomic_numbers);
  molecule.charge = 0;
  const std::size_t n = molecule.atomic_numbers.size();

  perceive_bonds(molecule);
  perceive_orders(molecule);
  const std::vector<std::vector<Index>> partners = sorted_partners(molecule);
  if (n >= 3 && !molecule.bonds.empty()) perceive_angles(molecule, partners);
  if (n >= 4) perceive_dihedrals_and_impropers(molecule);
  molecule.non_bonded_pairs = NonBondedPairs(n, partners);
  return molecule;
}

}  // namespace varnu
