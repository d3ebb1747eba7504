#pragma once
// Angle bending terms.

#include <cmath>

#include "ff/energy_term.hpp"
#include "ff/vector_math.hpp"
#include "platform/index.hpp"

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

namespace angle_detail {

// Adds factor · ∂cos θ/∂p to rows i, j, k. factor_of(θ, sin θ) gives dE/dθ · (-1 / sin θ).
template <class Factor>
[[gnu::always_inline]] inline void add_gradient(Index i, Index j, Index k,
                                                std::span<const Vec3> coordinates,
                                                std::span<Vec3> gradient, Factor factor_of) {
  const Vec3& p_i = platform::at(coordinates, i);
  const Vec3& p_j = platform::at(coordinates, j);
  const Vec3& p_k = platform::at(coordinates, k);
  const Vec3 a = vec::sub(p_i, p_j);
  const Vec3 b = vec::sub(p_k, p_j);
  const double aa = vec::dot(a, a);
  const double bb = vec::dot(b, b);
  const double d = vec::dot(a, b);
  const double len_a = std::sqrt(aa);
  const double len_b = std::sqrt(bb);
  const double theta = angle_from_cosine(d / (len_a * len_b));

  const double sin_squared = 1.0 - d * d / (aa * bb);
  if (aa > 0.0 && bb > 0.0 && sin_squared <= 0.0) {
    // On purpose nothing is added on a straight line (sin² θ rounds to 0 or below): there both
    // dE/dθ and ∂cos θ/∂p vanish, so the exact gradient is zero, while the formula below would
    // divide by sin θ = 0 or take the root of a negative number and give NaN or infinity. The
    // indices are still checked.
    platform::at(gradient, i);
    platform::at(gradient, j);
    platform::at(gradient, k);
    return;
  }
  const double sin_theta = std::sqrt(sin_squared);
  const double len_a3 = std::pow(aa, 1.5);
  const double len_b3 = std::pow(bb, 1.5);
  const double g = factor_of(theta, sin_theta);

  const double ab = len_a * len_b;
  const double a3b = len_a3 * len_b;
  const double ab3 = len_a * len_b3;
  Vec3 d_i;
  Vec3 d_j;
  Vec3 d_k;
  for (int c = 0; c < 3; ++c) {
    d_i[c] = b[c] / ab - d * a[c] / a3b;
    d_k[c] = a[c] / ab - d * b[c] / ab3;
    d_j[c] = -(a[c] + b[c]) / ab + d * a[c] / a3b + d * b[c] / ab3;
  }
  vec::add_to(platform::at(gradient, i), vec::scale(d_i, g));
  vec::add_to(platform::at(gradient, j), vec::scale(d_j, g));
  vec::add_to(platform::at(gradient, k), vec::scale(d_k, g));
}

}  // namespace angle_detail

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

  // Evaluated on every step of the optimiser, hence defined here so that runs inline them.
  double energy(std::span<const Vec3> coordinates) const override {
    const Vec3& p_i = platform::at(coordinates, i_);
    const Vec3& p_j = platform::at(coordinates, j_);
    const Vec3& p_k = platform::at(coordinates, k_);
    const double theta = angle_at(p_i, p_j, p_k);
    return (k_theta / (n * n)) * (1.0 - std::cos(n * theta));
  }

  void add_gradient(std::span<const Vec3> coordinates, std::span<Vec3> gradient) const override {
    angle_detail::add_gradient(i_, j_, k_, coordinates, gradient,
                               [this](double theta, double sin_theta) {
                                 return -k_theta * std::sin(n * theta) / (n * sin_theta);
                               });
  }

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

  double energy(std::span<const Vec3> coordinates) const override {
    const Vec3& p_i = platform::at(coordinates, i_);
    const Vec3& p_j = platform::at(coordinates, j_);
    const Vec3& p_k = platform::at(coordinates, k_);
    const double theta = angle_at(p_i, p_j, p_k);
    return k_theta * ((c0 + c1 * std::cos(theta)) + c2 * std::cos(2.0 * theta));
  }

  void add_gradient(std::span<const Vec3> coordinates, std::span<Vec3> gradient) const override {
    // The c2 part keeps sin 2θ / sin θ rather than its equal 2 cos θ.
    angle_detail::add_gradient(
        i_, j_, k_, coordinates, gradient, [this](double theta, double sin_theta) {
          return k_theta * (c1 + 2.0 * c2 * std::sin(2.0 * theta) / sin_theta);
        });
  }

  Index i_;
  Index j_;
  Index k_;
  double k_theta;
  double c0;
  double c1;
  double c2;
};

}  // namespace varnu::ff
