#pragma once
// The Universal Force Field: every atom typed against the parameter table, and bond, angle,
// torsion, inversion and van der Waals terms built from the chosen types.

#include <array>
#include <span>
#include <string_view>
#include <vector>

#include "coordinates.hpp"
#include "ff/term_forcefield.hpp"
#include "ff/term_list.hpp"
#include "ff/uff/atom_typing.hpp"
#include "molecule.hpp"
#include "pairs.hpp"
#include "platform/keyed.hpp"

namespace varnu::ff::uff {

// `terms`: bonds, angles, torsions, inversions, then a Lennard-Jones term for every non-bonded
// pair, in creation order.
class UffForceField final : public TermForceField {
 public:
  // Types the atoms and builds all terms; keeps no reference to the molecule.
  explicit UffForceField(const Molecule& molecule);

  std::vector<UffAtomType> atom_types;  // one per atom, in index order
  // Natural length of every bond, Å; looked up with the unordered key, never iterated.
  platform::KeyedMap<Pair, double> bond_lengths = platform::make_keyed_map<Pair, double>();
};

// The natural length r_ij of a bond of the given order between two types: the sum of the bond
// radii with a bond-order correction and an electronegativity correction.
double bond_length(const UffAtomType& type_i, const UffAtomType& type_j, double bond_order);

// The bond's force constant, 664.12 · z1_i · z1_j / r_ij³.
double bond_force_constant(const UffAtomType& type_i, const UffAtomType& type_j, double r_ij);

// The van der Waals terms of every non-bonded pair of the molecule, x = √(r1_i · r1_j) and
// d = √(d1_i · d1_j) from the two atoms' types, computed once for each pair of distinct types.
LennardJonesBlock van_der_waals(const NonBondedPairs& pairs,
                                const std::vector<UffAtomType>& atom_types);

// The angle force constant K at a centre with natural angle theta0, from the two leg lengths and
// the effective charges of the two end types.
double angle_force_constant(double theta0, double r_ij, double r_jk, double z1_i, double z1_k);

struct FourierCoefficients {
  double c0;
  double c1;
  double c2;
};

// c2 = 1 / (4 sin² θ0), c1 = −4 c2 cos θ0, c0 = c2 (2 cos² θ0 + 1).
FourierCoefficients fourier_coefficients(double theta0);

struct TorsionParameters {
  double n = 0.0;
  double phi0 = 0.0;
  double v = 0.0;
  UffAtomType type_j;  // the types the record was computed from
  UffAtomType type_k;
};

// Torsion parameters about a bond between two central types; zero unless both sides are sp2 or
// sp3.
TorsionParameters torsion_parameters(const UffAtomType& type_j, const UffAtomType& type_k);

// Whether the element named by the symbol is in group 16.
bool is_group_16(std::string_view symbol);

struct UffInversionParameters {
  std::string_view name;
  double k_omega;
  double c0;
  double c1;
  double c2;
};

extern const std::array<UffInversionParameters, 4> UFF_INVERSION_PARAMETERS;

// Appends a Torsion for every dihedral whose central types are both p-block and whose two angles
// are not near linear.
void add_torsions(const Molecule& molecule, const std::vector<UffAtomType>& atom_types,
                  TermList& terms);

// Appends an Inversion for every improper whose centre type has inversion parameters;
// `atoms` is the molecule's atom list, read for the centres' neighbours.
void add_inversions(const Molecule& molecule, const std::vector<Atom>& atoms,
                    const std::vector<UffAtomType>& atom_types, TermList& terms);

}  // namespace varnu::ff::uff
