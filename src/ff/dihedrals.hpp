#pragma once
// Four-atom terms: torsion about a bond and inversion out of a plane.

#include "ff/energy_term.hpp"

namespace varnu::ff {

// Rotation about the central bond j-k of the chain i-j-k-l:
// E = v/2 (1 - cos(n phi0) cos(n phi)).
class Torsion final : public EnergyTerm {
 public:
  Torsion(Index i, Index j, Index k, Index l, double phi0, double n, double v)
      : i(i), j(j), k(k), l(l), phi0(phi0), n(n), v(v) {}

  bool same_atoms(std::vector<Index> atoms) const override;
  double force_constant() const override;
  double energy(std::span<const Vec3> coordinates) const override;
  void add_gradient(std::span<const Vec3> coordinates, std::span<Vec3> gradient) const override;

  Index i;
  Index j;
  Index k;
  Index l;
  double phi0;
  double n;
  double v;
};

// Out-of-plane term of the centre i with its neighbours j, k, l.
class Inversion final : public EnergyTerm {
 public:
  Inversion(Index i, Index j, Index k, Index l, double c0, double c1, double c2, double k_omega)
      : i(i), j(j), k(k), l(l), c0(c0), c1(c1), c2(c2), k_omega(k_omega) {}

  bool same_atoms(std::vector<Index> atoms) const override;
  double force_constant() const override;
  double energy(std::span<const Vec3> coordinates) const override;
  void add_gradient(std::span<const Vec3> coordinates, std::span<Vec3> gradient) const override;

  Index i;
  Index j;
  Index k;
  Index l;
  double c0;
  double c1;
  double c2;
  double k_omega;
};

}  // namespace varnu::ff
