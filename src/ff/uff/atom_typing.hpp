#pragma once
// Atom types of the Universal Force Field: the parameter table, the scoring that picks one row per
// atom, and the properties of a type that the construction of the terms reads.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "atoms.hpp"
#include "molecule.hpp"

namespace varnu::ff::uff {

// The coordination shape of a typed atom.
enum class Geometry : std::uint8_t {
  Unknown = 0,  // no neighbours; also the value of every table row
  Linear = 1,
  Bent = 2,
  TrigonalPlanar = 3,
  TrigonalPyramidal = 4,
  SquarePlanar = 5,
  Tetrahedral = 6,
  TrigonalBipyramidal = 7,
  Octahedral = 8,
  Other = 9,  // seven or more neighbours
};

enum class Hybridisation : std::uint8_t {
  Sp3 = 0,
  Sp2 = 1,
  Sp = 2,
  None = 3,
};

// What the score of a row reads from one atom. It is the same for every row, so the typing gathers
// it once per atom rather than once per row.
struct AtomFeatures {
  std::string_view symbol;
  double neighbour_count;
  bool has_angle;  // at least two neighbours
  double theta;    // angle of the first two neighbours at the atom
  std::size_t one_and_a_half_bonds;

  static AtomFeatures of(const Atom& atom, const Molecule& molecule);
  // The same with the atom's count of `OneAndAHalf` bonds given.
  static AtomFeatures of(const Atom& atom, const Molecule& molecule,
                         std::size_t one_and_a_half_bonds);
};

struct UffAtomType {
  std::string_view name;
  std::string_view element;
  std::uint64_t coordination;
  std::uint64_t oxidation;
  double r1;      // bond radius, Å
  double theta0;  // natural angle, radians
  double x1;
  double d1;  // van der Waals well depth
  double zeta;
  double z1;  // effective charge
  double v_sp3;
  Geometry geometry = Geometry::Unknown;
  bool bridging = false;
  bool resonant = false;

  // How well this row fits the atom; larger is better.
  double match_score(const Atom& atom, const Molecule& molecule) const;
  // The same, from the atom's features gathered beforehand.
  double match_score(const AtomFeatures& atom) const;
  // Sets `geometry` from the atom's neighbour count and element.
  void set_geometry(const Atom& atom);
  // The element's electronegativity (5.0 with a warning where none is tabled).
  double electronegativity() const;
  bool is_p_block() const;
  // From the element's group and the row's coordination (not the atom's neighbour count).
  Hybridisation hybridisation() const;
  // The sp2 torsion constant U, by the element's period.
  double torsion_u() const;
};

inline constexpr std::size_t UFF_ATOM_TYPE_COUNT = 127;

// The table order decides ties in the typing.
extern const std::array<UffAtomType, UFF_ATOM_TYPE_COUNT> UFF_ATOM_TYPES;

// The position of the chosen row: each later row replaces the chosen one unless the chosen row's
// score is strictly greater, so the last of equal best scores wins.
std::size_t best_row(std::span<const double, UFF_ATOM_TYPE_COUNT> scores);

// Scores every row for the atom with `match_score` into `scores` and returns a copy of the best row
// with its geometry set for the atom.
UffAtomType type_atom(const Atom& atom, const Molecule& molecule,
                      std::array<double, UFF_ATOM_TYPE_COUNT>& scores);

// `type_atom` for each of the molecule's atoms (its `atoms()`, in index order). The `OneAndAHalf`
// bonds of all atoms are counted in one pass over the bonds, not in one pass per atom, which would
// grow with the square of the atom count.
std::vector<UffAtomType> type_atoms(const std::vector<Atom>& atoms, const Molecule& molecule);

}  // namespace varnu::ff::uff
