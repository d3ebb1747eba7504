#include "ff/uff/core.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "atoms.hpp"
#include "connectivity/bonds.hpp"
#include "connectivity/tuples.hpp"
#include "ff/angles.hpp"
#include "ff/bonds.hpp"
#include "ff/dihedrals.hpp"
#include "ff/nonbonded.hpp"
#include "platform/fatal.hpp"
#include "platform/index.hpp"

namespace varnu::ff::uff {

namespace {

constexpr double PI = std::numbers::pi;            // 3.141592653589793
constexpr double THIRD_PI = std::numbers::pi / 3;  // 1.0471975511965976

enum class AngleKind { Periodic3, Periodic4, Fourier };

// The angle term that a centre of the type gets: chosen by the geometry derived at typing.
AngleKind angle_kind(const UffAtomType& centre) {
  switch (centre.geometry) {
    case Geometry::TrigonalPlanar:
      return AngleKind::Periodic3;
    case Geometry::Linear:
    case Geometry::SquarePlanar:
    case Geometry::Octahedral:
      return AngleKind::Periodic4;
    default:
      // On purpose a natural angle of π gets the linear periodic term, not the Fourier term its
      // geometry would give: the Fourier coefficients divide by sin² θ0, about 1.5e-32 for the
      // double nearest π, so they come out near 1e31 and the slightest bend gives forces that
      // fling the atoms to absurd positions.
      return centre.theta0 == PI ? AngleKind::Periodic4 : AngleKind::Fourier;
  }
}

}  // namespace

const std::array<UffInversionParameters, 4> UFF_INVERSION_PARAMETERS = {{
    {"P_3", 1.08449, 12.08079, -3.72982, -11.93509},
    {"As_3", 1.15963, 10.57534, -2.12537, -10.52168},
    {"Sb_3", 1.10944, 10.67772, -1.49926, -10.65134},
    {"Bi_3", 1.00937, 11.10497, -0.4122, -11.10306},
}};

double bond_length(const UffAtomType& type_i, const UffAtomType& type_j, double bond_order) {
  const double r1_i = type_i.r1;
  const double r1_j = type_j.r1;
  const double r_bo = -0.1332 * (r1_i + r1_j) * std::log(bond_order);
  const double chi_i = type_i.electronegativity();
  const double chi_j = type_j.electronegativity();
  const double root_difference = std::sqrt(chi_i) - std::sqrt(chi_j);
  const double r_en =
      r1_i * r1_j * (root_difference * root_difference) / (chi_i * r1_i + chi_j * r1_j);
  // Added on purpose, although well-known implementations subtract it: here the electronegativity
  // correction lengthens the bond.
  return r1_i + r1_j + r_bo + r_en;
}

double bond_force_constant(const UffAtomType& type_i, const UffAtomType& type_j, double r_ij) {
  return 664.12 * type_i.z1 * type_j.z1 / (r_ij * r_ij * r_ij);
}

double angle_force_constant(double theta0, double r_ij, double r_jk, double z1_i, double z1_k) {
  const double cos_theta0 = std::cos(theta0);
  const double r_ik = std::sqrt(r_ij * r_ij + r_jk * r_jk - 2.0 * r_ij * r_jk * cos_theta0);
  const double r_ik2 = r_ik * r_ik;
  const double r_ik5 = r_ik2 * r_ik2 * r_ik;
  return (664.12 / (r_ij * r_jk)) * (z1_i * z1_k / r_ik5) *
         (r_ij * r_jk * (1.0 - cos_theta0 * cos_theta0) - r_ik2 * cos_theta0);
}

FourierCoefficients fourier_coefficients(double theta0) {
  const double sin_theta0 = std::sin(theta0);
  const double cos_theta0 = std::cos(theta0);
  const double c2 = 1.0 / (4.0 * (sin_theta0 * sin_theta0));
  const double c1 = -4.0 * c2 * cos_theta0;
  const double c0 = c2 * (2.0 * (cos_theta0 * cos_theta0) + 1.0);
  return {c0, c1, c2};
}

bool is_group_16(std::string_view symbol) { return Atom::from_symbol(symbol).group() == 16; }

TorsionParameters torsion_parameters(const UffAtomType& type_j, const UffAtomType& type_k) {
  using enum Hybridisation;
  TorsionParameters p{0.0, 0.0, 0.0, type_j, type_k};
  const Hybridisation h_j = type_j.hybridisation();
  const Hybridisation h_k = type_k.hybridisation();

  // The sp2 barrier: 5 √(U_j U_k) (1 + 4.18 ln BO), with the central bond order taken from the
  // types, not from the perceived bond.
  const auto sp2_barrier = [&] {
    const double u_j = type_j.torsion_u();
    const double u_k = type_k.torsion_u();
    double bond_order = 1.0;
    if (type_j.resonant && type_k.resonant) {
      bond_order = 1.5;
    } else if (h_j == Sp2 && h_k == Sp2) {
      bond_order = 2.0;
    }
    return 5.0 * std::sqrt(u_j * u_k) * (1.0 + 4.18 * std::log(bond_order));
  };

  if (h_j == Sp3 && h_k == Sp3) {
    p.n = 3.0;
    p.phi0 = PI;
    if (is_group_16(type_j.element) && is_group_16(type_k.element)) {
      p.n = 2.0;
      p.phi0 = THIRD_PI;
    }
    p.v = std::sqrt(type_j.v_sp3 * type_k.v_sp3);
  } else if (h_j == Sp2 && h_k == Sp2) {
    p.n = 2.0;
    p.phi0 = PI;
    p.v = sp2_barrier();
  } else if ((h_j == Sp2 && h_k == Sp3) || (h_j == Sp3 && h_k == Sp2)) {
    p.n = 6.0;
    p.phi0 = 0.0;
    p.v = sp2_barrier();
  }
  return p;
}

void add_torsions(const Molecule& molecule, const std::vector<UffAtomType>& atom_types,
                  TermList& terms) {
  for (const connectivity::Dihedral& d : molecule.dihedrals) {
    // Computed before the tests, so its element look-ups run for every dihedral.
    const TorsionParameters p =
        torsion_parameters(platform::at(atom_types, d.j), platform::at(atom_types, d.k));
    if (!p.type_j.is_p_block() || !p.type_k.is_p_block()) continue;
    if (molecule.is_linear(d.i, d.j, d.k) || molecule.is_linear(d.j, d.k, d.l)) continue;
    // Zero parameters still make a term.
    terms.push(Torsion(d.i, d.j, d.k, d.l, p.phi0, p.n, p.v));
  }
}

void add_inversions(const Molecule& molecule, const std::vector<Atom>& atoms,
                    const std::vector<UffAtomType>& atom_types, TermList& terms) {
  for (const connectivity::Improper& imp : molecule.impropers) {
    const std::string_view name = platform::at(atom_types, imp.i).name;
    if (name == "C_2" || name == "C_R") {
      // A carbonyl carbon is held much more firmly in its plane.
      bool next_to_carbonyl_oxygen = false;
      for (const Index n : platform::at(atoms, imp.i).neighbours) {
        if (platform::at(atom_types, n).name == "O_2") next_to_carbonyl_oxygen = true;
      }
      const double k_omega = next_to_carbonyl_oxygen ? 50.0 : 6.0;
      terms.push(Inversion(imp.i, imp.j, imp.k, imp.l, 1.0, -1.0, 0.0, k_omega));
    } else if (name == "O_2" || name == "S_2") {
      // Required behaviour, not a stub: such a centre stops the run with exactly this message.
      platform::fatal("not yet implemented");
    } else {
      const auto row =
          std::find_if(UFF_INVERSION_PARAMETERS.begin(), UFF_INVERSION_PARAMETERS.end(),
                       [&](const UffInversionParameters& r) {
                         return name.find(r.name) != std::string_view::npos;
                       });
      if (row == UFF_INVERSION_PARAMETERS.end()) continue;
      terms.push(Inversion(imp.i, imp.j, imp.k, imp.l, row->c0, row->c1, row->c2, row->k_omega));
    }
  }
}

UffForceField::UffForceField(const Molecule& molecule)
    : TermForceField(molecule.atomic_numbers.size()) {
  // Typing. The atom list also serves the inversion step, whose records would be the same.
  const std::vector<Atom> atoms = molecule.atoms();
  atom_types = type_atoms(atoms, molecule);

  // Room for every term the steps can make, before any is made: a molecule too large for the
  // memory stops here. Not every dihedral and improper gets a term.
  std::size_t periodic_angles = 0;
  for (const connectivity::Angle& a : molecule.angles) {
    periodic_angles += angle_kind(platform::at(atom_types, a.j)) != AngleKind::Fourier ? 1 : 0;
  }
  terms.reserve<HarmonicBond>(molecule.bonds.size());
  terms.reserve<PeriodicAngle>(periodic_angles);
  terms.reserve<FourierAngle>(molecule.angles.size() - periodic_angles);
  terms.reserve<Torsion>(molecule.dihedrals.size());
  terms.reserve<Inversion>(molecule.impropers.size());

  // Bonds.
  for (const connectivity::BondedPair& bond : molecule.bonds) {
    const UffAtomType& type_i = platform::at(atom_types, bond.i);
    const UffAtomType& type_j = platform::at(atom_types, bond.j);
    const double r_ij = bond_length(type_i, type_j, connectivity::value(bond.order));
    bond_lengths.insert_or_assign(Pair{bond.i, bond.j}, r_ij);
    terms.push(HarmonicBond(bond.i, bond.j, r_ij, bond_force_constant(type_i, type_j, r_ij)));
  }

  // Angles.
  for (const connectivity::Angle& a : molecule.angles) {
    const UffAtomType& centre = platform::at(atom_types, a.j);
    const double theta0 = centre.theta0;
    const auto leg_ij = bond_lengths.find(Pair{a.i, a.j});
    if (leg_ij == bond_lengths.end()) platform::fatal("Failed to get r_ij");
    const auto leg_jk = bond_lengths.find(Pair{a.j, a.k});
    if (leg_jk == bond_lengths.end()) platform::fatal("Failed to get r_jk");
    const double k_theta =
        angle_force_constant(theta0, leg_ij->second, leg_jk->second,
                             platform::at(atom_types, a.i).z1, platform::at(atom_types, a.k).z1);
    switch (angle_kind(centre)) {
      case AngleKind::Periodic3:
        terms.push(PeriodicAngle(a.i, a.j, a.k, k_theta, 3.0));
        break;
      case AngleKind::Periodic4:
        terms.push(PeriodicAngle(a.i, a.j, a.k, k_theta, 4.0));
        break;
      case AngleKind::Fourier: {
        const FourierCoefficients c = fourier_coefficients(theta0);
        terms.push(FourierAngle(a.i, a.j, a.k, k_theta, c.c0, c.c1, c.c2));
        break;
      }
    }
  }

  add_torsions(molecule, atom_types, terms);
  add_inversions(molecule, atoms, atom_types, terms);

  terms.push(van_der_waals(molecule.non_bonded_pairs, atom_types));
}

LennardJonesBlock van_der_waals(const NonBondedPairs& pairs,
                                const std::vector<UffAtomType>& atom_types) {
  // Types with the same bond radius and well depth give the same parameters: one kind each.
  struct Kind {
    double r1;
    double d1;
  };
  const auto same = [](double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
  };
  std::vector<Kind> kinds;
  std::vector<std::uint32_t> kind_of(pairs.atom_count());
  for (std::size_t a = 0; a < kind_of.size(); ++a) {
    const UffAtomType& type = platform::at(atom_types, a);
    std::size_t k = 0;
    while (k < kinds.size() && !(same(kinds[k].r1, type.r1) && same(kinds[k].d1, type.d1))) ++k;
    if (k == kinds.size()) kinds.push_back({type.r1, type.d1});
    kind_of[a] = static_cast<std::uint32_t>(k);
  }
  std::vector<LennardJonesBlock::Parameters> table;
  table.reserve(kinds.size() * kinds.size());
  for (const Kind& first : kinds) {
    for (const Kind& second : kinds) {
      table.push_back({std::sqrt(first.r1 * second.r1), std::sqrt(first.d1 * second.d1)});
    }
  }
  return LennardJonesBlock(pairs, std::move(kind_of), kinds.size(), std::move(table));
}

}  // namespace varnu::ff::uff
