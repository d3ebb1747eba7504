#pragma once
// Bond stretching.

#include "ff/energy_term.hpp"
#include "ff/vector_math.hpp"
#include "platform/index.hpp"

namespace varnu::ff {

// E = (k/2)(r - r0)².
class HarmonicBond final : public EnergyTerm {
 public:
  HarmonicBond(Index i, Index j, double r0, double k) : i(i), j(j), r0(r0), k(k) {}

  bool same_atoms(std::vector<Index> atoms) const override;
  double force_constant() const override;

  // Evaluated on every step of the optimiser, hence defined here so that runs inline them.
  double energy(std::span<const Vec3> coordinates) const override {
    const Vec3& p_i = platform::at(coordinates, i);
    const Vec3& p_j = platform::at(coordinates, j);
    const double stretch = vec::norm(vec::sub(p_i, p_j)) - r0;
    return stretch * stretch * (k * 0.5);
  }

  void add_gradient(std::span<const Vec3> coordinates, std::span<Vec3> gradient) const override {
    const Vec3& p_i = platform::at(coordinates, i);
    const Vec3& p_j = platform::at(coordinates, j);
    const double r = vec::norm(vec::sub(p_i, p_j));
    // dr/dp_i = u / r.
    const double g = k * (r - r0) / r;
    vec::add_pair_gradient(gradient, i, j, p_i, p_j, g);
  }

  Index i;
  Index j;
  double r0;
  double k;
};

}  // namespace varnu::ff
