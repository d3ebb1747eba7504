#include "molecule.hpp"

#include <cmath>

#include "platform/fatal.hpp"
#include "platform/index.hpp"
#include "platform/log.hpp"

namespace varnu {

using connectivity::BondedPair;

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

Molecule Molecule::from_xyz_file(std::string_view) { platform::fatal("not built yet"); }

}  // namespace varnu
