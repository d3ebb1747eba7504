/*
 * Holds per-element tables indexed by atomic number minus one, and the Atom methods that read them
 * or work out a value from the atomic number. Lookups past the end of a shorter table log a
 * warning and return a fixed default rather than failing. An unknown symbol is the only input here
 * that ends in a fatal stop, through from_symbol; the parser itself returns a Result.
 */
#include "atoms.hpp"

#include <cmath>

#include "platform/fatal.hpp"
#include "platform/index.hpp"
#include "platform/log.hpp"

namespace varnu {

// Position p holds the symbol of atomic number p + 1, which both atomic_number_from_symbol and
// symbol depend on.
const std::array<std::string_view, 118> ELEMENT_SYMBOLS = {
    "H",  "He", "Li", "Be", "B",  "C",  "N",  "O",  "F",  "Ne", "Na", "Mg", "Al", "Si", "P",
    "S",  "Cl", "Ar", "K",  "Ca", "Sc", "Ti", "V",  "Cr", "Mn", "Fe", "Co", "Ni", "Cu", "Zn",
    "Ga", "Ge", "As", "Se", "Br", "Kr", "Rb", "Sr", "Y",  "Zr", "Nb", "Mo", "Tc", "Ru", "Rh",
    "Pd", "Ag", "Cd", "In", "Sn", "Sb", "Te", "I",  "Xe", "Cs", "Ba", "La", "Ce", "Pr", "Nd",
    "Pm", "Sm", "Eu", "Gd", "Tb", "Dy", "Ho", "Er", "Tm", "Yb", "Lu", "Hf", "Ta", "W",  "Re",
    "Os", "Ir", "Pt", "Au", "Hg", "Tl", "Pb", "Bi", "Po", "At", "Rn", "Fr", "Ra", "Ac", "Th",
    "Pa", "U",  "Np", "Pu", "Am", "Cm", "Bk", "Cf", "Es", "Fm", "Md", "No", "Lr", "Rf", "Db",
    "Sg", "Bh", "Hs", "Mt", "Ds", "Rg", "Cn", "Nh", "Fl", "Mc", "Lv", "Ts", "Og",
};

const std::array<double, 86> COVALENT_RADII = {
    31,  28,  128, 96,  84,  76,  71,  66,  57,  58,   // H-Ne
    166, 141, 121, 111, 107, 105, 102, 106, 102, 203,  // Na-Ca
    176, 170, 160, 153, 139, 161, 152, 150, 124, 132,  // Sc-Zn
    122, 122, 120, 119, 120, 116, 220, 195, 190, 175,  // Ga-Zr
    164, 154, 147, 146, 142, 139, 145, 144, 142, 139,  // Nb-Sn
    139, 138, 139, 140, 244, 215, 207, 204, 203, 201,  // Sb-Nd
    199, 198, 198, 196, 194, 192, 192, 189, 190, 187,  // Pm-Yb
    175, 187, 170, 162, 151, 144, 141, 136, 136, 132,  // Lu-Hg
    145, 146, 148, 140, 150, 150,                      // Tl-Rn
};

// Covers atomic numbers 1 to 38 only; heavier atoms get 6 from maximal_valence.
const std::array<std::uint64_t, 38> MAXIMAL_VALENCES = {
    1, 0, 1, 2, 3, 4, 5, 2, 1, 0,  // H-Ne
    1, 2, 3, 4, 5, 6, 7, 0, 1, 2,  // Na-Ca
    3, 4, 5, 6, 7, 7, 5, 4, 4, 6,  // Sc-Zn
    3, 4, 5, 6, 7, 2, 1, 2,        // Ga-Sr
};

// Covers atomic numbers 1 to 51 only; heavier atoms get 5.0.
const std::array<double, 51> ELECTRONEGATIVITIES = {
    4.53, 9.66, 3.01, 4.88, 5.11, 5.34, 6.9,  8.74, 10.87, 11.04,       // H-Ne
    2.84, 3.95, 4.06, 4.17, 5.46, 6.93, 8.56, 9.47, 2.42,  3.23,        // Na-Ca
    3.4,  3.47, 3.65, 3.42, 3.33, 3.76, 4.11, 4.47, 4.2,   5.11,        // Sc-Zn
    3.64, 4.05, 5.19, 6.43, 7.79, 8.51, 2.33, 3.02, 3.83,  3.4,         // Ga-Zr
    3.55, 3.47, 3.29, 3.58, 3.98, 4.32, 4.44, 5.03, 3.51,  3.99,  4.9,  // Nb-Sb
};

const std::array<std::string_view, 36> P_BLOCK_SYMBOLS = {
    "B",  "C",  "N",  "O",  "F",  "Ne", "Al", "Si", "P",  "S",  "Cl", "Ar",
    "Ga", "Ge", "As", "Se", "Br", "Kr", "In", "Sn", "Sb", "Te", "I",  "Xe",
    "Tl", "Pb", "Bi", "Po", "At", "Rn", "Nh", "Fl", "Mc", "Lv", "Ts", "Og",
};

// A linear, case-sensitive search, so "c" or " C" is not found; the index found plus one is the
// atomic number.
platform::Result<std::uint64_t> atomic_number_from_symbol(std::string_view symbol) {
  for (std::size_t p = 0; p < ELEMENT_SYMBOLS.size(); ++p) {
    if (ELEMENT_SYMBOLS[p] == symbol) return platform::Result<std::uint64_t>::ok(p + 1);
  }
  return platform::Result<std::uint64_t>::err(
      "Cannot create an atomic number from a symbol not in the periodic table");
}

Atom Atom::from_symbol(std::string_view symbol) {
  auto z = atomic_number_from_symbol(symbol);
  if (!z.is_ok()) platform::fatal(std::string(z.error()));
  Atom atom;
  atom.atomic_number = z.value();
  return atom;
}

std::string_view Atom::symbol() const { return platform::at(ELEMENT_SYMBOLS, atomic_number - 1); }

std::uint64_t Atom::group() const {
  const std::uint64_t z = atomic_number;
  if (z == 1) return 1;
  if ((z >= 57 && z <= 71) || (z >= 89 && z <= 103)) {
    VARNU_INFO(ATOMS_TARGET, "Lanthanides and actinides do not have a defined group. Returning 0");
    return 0;
  }
  // The offsets shift each block so that the remainder by 18 lands on the group. Carbon, 6 + 25 =
  // 31, 31 % 18 = 13, gives 14; aluminium, 13 + 25 + 10 = 48, gives 13; gold, 79 + 25 + 10 − 14 =
  // 100, gives 11. c and d are subtracted only when z is large enough to keep the sum positive.
  const std::uint64_t a = z <= 4 ? 15 : 25;
  const std::uint64_t b = z <= 12 ? 0 : 10;
  const std::uint64_t c = z <= 56 ? 0 : 14;
  const std::uint64_t d = z <= 88 ? 0 : 14;
  const std::uint64_t t = z + a + b - c - d;
  return (t % 18) + 1;
}

std::uint64_t Atom::period() const {
  const std::uint64_t z = atomic_number;
  // Each bound is the atomic number of a noble gas closing that period.
  if (z <= 2) return 1;
  if (z <= 10) return 2;
  if (z <= 18) return 3;
  if (z <= 36) return 4;
  if (z <= 54) return 5;
  if (z <= 86) return 6;
  return 7;
}

double Atom::covalent_radius() const {
  if (atomic_number >= 1 && atomic_number <= COVALENT_RADII.size()) {
    return COVALENT_RADII[atomic_number - 1] * 0.01;
  }
  VARNU_WARN(ATOMS_TARGET, "Covalent radius for atom {} is not defined. Guessing at 2 Å",
             atomic_number - 1);
  return 2.0;
}

std::uint64_t Atom::maximal_valence() const {
  if (atomic_number >= 1 && atomic_number <= MAXIMAL_VALENCES.size()) {
    return MAXIMAL_VALENCES[atomic_number - 1];
  }
  VARNU_WARN(ATOMS_TARGET, "Did not find a value maximal valence value for atomic number {}",
             atomic_number);
  return 6;
}

double Atom::electronegativity() const {
  if (atomic_number >= 1 && atomic_number <= ELECTRONEGATIVITIES.size()) {
    return ELECTRONEGATIVITIES[atomic_number - 1];
  }
  VARNU_WARN(ATOMS_TARGET, "Using a default value of the electronegativity");
  return 5.0;
}

bool Atom::is_p_block() const {
  const std::string_view s = symbol();
  for (std::string_view p : P_BLOCK_SYMBOLS) {
    if (p == s) return true;
  }
  return false;
}

std::int32_t Atom::valence_electrons() const {
  if (atomic_number == 1) return 1;
  const std::uint64_t g = group();
  // Groups 13 to 17 give group minus ten, so nitrogen gives 5. Every other group gives the group
  // number itself, so iron gives 8.
  if (g >= 13 && g <= 17) return static_cast<std::int32_t>(g) - 10;
  // Asked again on purpose: lanthanides and actinides log their record a second time.
  return static_cast<std::int32_t>(group());
}

std::int32_t Atom::unpaired_electrons() const {
  const std::int32_t count = static_cast<std::int32_t>(neighbours.size());
  // The count is the bonds still open for the group: oxygen with two neighbours gives 0, nitrogen
  // with one gives 2. Groups 1 and 2 and the d block fall to the default.
  switch (group()) {
    case 13:
      return 3 - count;
    case 14:
      return 4 - count;
    case 15:
      return 3 - count;
    case 16:
      return 2 - count;
    case 17:
      return 1 - count;
    case 18:
      return 18 - count;
    default:
      VARNU_WARN(ATOMS_TARGET, "Unknown number of unpaired electrons. Returning 0");
      return 0;
  }
}

bool Atom::is_bonded_to(const Atom& other) const {
  const double dx = position[0] - other.position[0];
  const double dy = position[1] - other.position[1];
  const double dz = position[2] - other.position[2];
  const double d = std::sqrt((dx * dx + dy * dy) + dz * dz);
  // Two atoms at the same place are never counted as bonded.
  if (d < 1e-8) return false;
  const double ra = covalent_radius();
  const double rb = other.covalent_radius();
  // The bond cut-off is 1.3 times the summed radii. For C–H that is 1.3 × (0.76 + 0.31) = 1.391 Å,
  // so a 1.09 Å pair is bonded.
  return 1.3 * (ra + rb) > d;
}

bool Atom::is_d8() const {
  const std::uint64_t z = atomic_number;
  const bool d_block = (z >= 21 && z <= 30) || (z >= 39 && z <= 47) || (z >= 72 && z <= 80) ||
                       (z >= 104 && z <= 112);
  if (!d_block) return false;
  const double g = static_cast<double>(group());
  // True when the group minus residual_valence is 8 within 1e-8, as for a group 10 metal with a
  // residual valence of 2.
  return std::fabs((g - residual_valence) + (-8.0)) <= 1e-8;
}

bool Atom::exceeds_octet(const std::vector<connectivity::BondedPair>& bonds) const {
  // Starts from group minus ten and adds the order of each bond with this atom at either end.
  // Sulfur, 6, with orders summing to 3 reaches 9 and exceeds the octet, but only p-block atoms
  // can.
  double x = static_cast<double>(group()) - 10.0;
  for (const auto& bond : bonds) {
    if (bond.i == index || bond.j == index) x += connectivity::value(bond.order);
  }
  return is_p_block() && x > 8.0;
}

}  // namespace varnu
