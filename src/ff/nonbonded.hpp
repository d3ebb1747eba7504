#pragma once
// Terms between non-bonded atoms.

#include <cstdint>

#include "ff/energy_term.hpp"
#include "ff/vector_math.hpp"
#include "platform/index.hpp"

namespace varnu::ff {

// base^exponent by repeated squaring over the bits of |exponent|, the reciprocal of the result
// for a negative exponent.
[[gnu::always_inline]] inline double integer_power(double base, std::int64_t exponent) {
  std::uint64_t bits = exponent < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(exponent)
                                    : static_cast<std::uint64_t>(exponent);
  double result = (bits & 1U) != 0 ? base : 1.0;
  for (bits >>= 1; bits != 0; bits >>= 1) {
    base = base * base;
    if ((bits & 1U) != 0) result = result * base;
  }
  return exponent < 0 ? 1.0 / result : result;
}

// 12-6 van der Waals term, E = d((x/r)¹² - 2(x/r)⁶).
class LennardJones final : public EnergyTerm {
 public:
  LennardJones(Index i, Index j, double x, double d) : i(i), j(j), x(x), d(d) {}

  bool same_atoms(std::vector<Index> atoms) const override;
  double force_constant() const override;

  // The most numerous term of a force field: defined here so that runs inline it.
  double energy(std::span<const Vec3> coordinates) const override {
    const Vec3& p_i = platform::at(coordinates, i);
    const Vec3& p_j = platform::at(coordinates, j);
    const double q = x / vec::norm(vec::sub(p_i, p_j));
    const double q2 = q * q;
    const double q4 = q2 * q2;
    const double q6 = q4 * q2;
    const double q12 = q4 * q4 * q4;
    return (q12 - 2.0 * q6) * d;
  }

  void add_gradient(std::span<const Vec3> coordinates, std::span<Vec3> gradient) const override {
    const Vec3& p_i = platform::at(coordinates, i);
    const Vec3& p_j = platform::at(coordinates, j);
    // From r² directly: no square root is needed for even powers.
    const Vec3 u = vec::sub(p_i, p_j);
    const double s = vec::dot(u, u);
    const double s2 = s * s;
    const double s4 = s2 * s2;
    const double s7 = s4 * s2 * s;
    const double x2 = x * x;
    const double x6 = x2 * x2 * x2;
    const double x12 = x6 * x6;
    const double g = d * (12.0 * x6 / s4 - 12.0 * x12 / s7);
    vec::add_pair_gradient(gradient, i, j, p_i, p_j, g);
  }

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

  double energy(std::span<const Vec3> coordinates) const override {
    const Vec3& p_i = platform::at(coordinates, i);
    const Vec3& p_j = platform::at(coordinates, j);
    return c / integer_power(vec::norm(vec::sub(p_i, p_j)), n);
  }

  void add_gradient(std::span<const Vec3> coordinates, std::span<Vec3> gradient) const override {
    const Vec3& p_i = platform::at(coordinates, i);
    const Vec3& p_j = platform::at(coordinates, j);
    const double r = vec::norm(vec::sub(p_i, p_j));
    // dE/dr / r; exact for every integer n, negative ones included. Widened so that n + 2 and -n
    // cannot overflow.
    const std::int64_t wide = n;
    const double g = -static_cast<double>(wide) * c / integer_power(r, wide + 2);
    vec::add_pair_gradient(gradient, i, j, p_i, p_j, g);
  }

  Index i;
  Index j;
  double c;
  std::int32_t n;
};

}  // namespace varnu::ff
