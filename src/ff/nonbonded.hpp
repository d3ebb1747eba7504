#pragma once
// Terms between non-bonded atoms.

#include <cstdint>

#include "ff/energy_term.hpp"

namespace varnu::ff {

// 12-6 van der Waals term, E = d((x/r)¹² - 2(x/r)⁶).
class LennardJones final : public EnergyTerm {
 public:
  LennardJones(Index i, Index j, double x, double d) : i(i), j(j), x(x), d(d) {}

  bool same_atoms(std::vector<Index> atoms) const override;
  double force_constant() const override;
  double energy(std::span<const Vec3> coordinates) const override;
  void add_gradient(std::span<const Vec3> coordinates, std::span<Vec3> gradient) const override;

  Index i;
  Index j;
  double x;
  double d;
};

// Inverse-power repulsion, E = c / rⁿ.
class Repulsion final : public EnergyTerm {
 public:
  Repulsion(Index i, Index j, double c, std::int32_t n) : i(i), j(j), c(c), n(n) {}

  bool same_atoms(std::vector<Index> atoms) const override;
  double force_constant() const override;
  double energy(std::span<const Vec3> coordinates) const override;
  void add_gradient(std::span<const Vec3> coordinates, std::span<Vec3> gradient) const override;

  Index i;
  Index j;
  double c;
  std::int32_t n;
};

}  // namespace varnu::ff
