#pragma once
// Angle bending terms.

#include "ff/energy_term.hpp"

namespace varnu::ff {

// The three indices of an angle term, j the centre.
class AngleTerm {
 public:
  virtual ~AngleTerm() = default;
  virtual Index i() const = 0;
  virtual Index j() const = 0;
  virtual Index k() const = 0;
};

// Whether the set of the term's three indices equals the set of the listed indices; false unless
// the list holds exactly three.
bool same_atom_set(const AngleTerm& term, std::vector<Index> atoms);

// E = (k_theta / n²)(1 - cos nθ).
class PeriodicAngle final : public EnergyTerm, public AngleTerm {
 public:
  PeriodicAngle(Index i, Index j, Index k, double k_theta, double n)
      : i_(i), j_(j), k_(k), k_theta(k_theta), n(n) {}

  Index i() const override { return i_; }
  Index j() const override { return j_; }
  Index k() const override { return k_; }

  bool same_atoms(std::vector<Index> atoms) const override;
  double force_constant() const override;
  double energy(std::span<const Vec3> coordinates) const override;
  void add_gradient(std::span<const Vec3> coordinates, std::span<Vec3> gradient) const override;

  Index i_;
  Index j_;
  Index k_;
  double k_theta;
  double n;
};

// E = k_theta (c0 + c1 cos θ + c2 cos 2θ).
class FourierAngle final : public EnergyTerm, public AngleTerm {
 public:
  FourierAngle(Index i, Index j, Index k, double k_theta, double c0, double c1, double c2)
      : i_(i), j_(j), k_(k), k_theta(k_theta), c0(c0), c1(c1), c2(c2) {}

  Index i() const override { return i_; }
  Index j() const override { return j_; }
  Index k() const override { return k_; }

  bool same_atoms(std::vector<Index> atoms) const override;
  double force_constant() const override;
  double energy(std::span<const Vec3> coordinates) const override;
  void add_gradient(std::span<const Vec3> coordinates, std::span<Vec3> gradient) const override;

  Index i_;
  Index j_;
  Index k_;
  double k_theta;
  double c0;
  double c1;
  double c2;
};

}  // namespace varnu::ff
