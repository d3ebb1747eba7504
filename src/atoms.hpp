#pragma once
// Element data and the per-atom record of the chemistry code.

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "connectivity/bonds.hpp"
#include "coordinates.hpp"
#include "platform/result.hpp"

namespace varnu {

extern const std::array<std::string_view, 118> ELEMENT_SYMBOLS;
extern const std::array<double, 86> COVALENT_RADII;  // picometres
extern const std::array<std::uint64_t, 38> MAXIMAL_VALENCES;
extern const std::array<double, 51> ELECTRONEGATIVITIES;
extern const std::array<std::string_view, 36> P_BLOCK_SYMBOLS;

inline constexpr std::string_view ATOMS_TARGET = "varnu::atoms";

// The atomic number (1-118) of an element symbol, matched exactly and case-sensitively, or
// "Cannot create an atomic number from a symbol not in the periodic table".
platform::Result<std::uint64_t> atomic_number_from_symbol(std::string_view symbol);

struct Atom {
  std::vector<Index> neighbours;
  Index index = 0;
  std::uint64_t atomic_number = 0;
  Vec3 position{0.0, 0.0, 0.0};
  double residual_valence = 0.0;

  // A bare atom of the element; stops when the text is not an element symbol.
  static Atom from_symbol(std::string_view symbol);

  std::string_view symbol() const;
  std::uint64_t group() const;
  std::uint64_t period() const;
  double covalent_radius() const;  // ångström
  std::uint64_t maximal_valence() const;
  double electronegativity() const;
  bool is_p_block() const;
  std::int32_t valence_electrons() const;
  std::int32_t unpaired_electrons() const;
  bool is_bonded_to(const Atom& other) const;
  bool is_d8() const;
  bool exceeds_octet(const std::vector<connectivity::BondedPair>& bonds) const;
};

}  // namespace varnu
