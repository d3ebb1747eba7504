#pragma once
// Four-atom terms: torsion about a bond and inversion out of a plane.

#include <cmath>

#include "ff/energy_term.hpp"
#include "ff/vector_math.hpp"
#include "platform/index.hpp"

namespace varnu::ff {

namespace dihedral_detail {

// The dihedral angle i-j-k-l about j-k, IUPAC sign: -atan2 of the normalised plane normals.
[[gnu::always_inline]] inline double phi(const Vec3& p_i, const Vec3& p_j, const Vec3& p_k,
                                         const Vec3& p_l) {
  const Vec3 u = vec::cross(vec::sub(p_i, p_j), vec::sub(p_k, p_j));
  const Vec3 w = vec::cross(vec::sub(p_j, p_k), vec::sub(p_l, p_k));
  const Vec3 b = vec::sub(p_k, p_j);
  const Vec3 u_hat = vec::divide(u, vec::norm(u));
  const Vec3 w_hat = vec::divide(w, vec::norm(w));
  const Vec3 b_hat = vec::divide(b, vec::norm(b));
  const double x = vec::dot(u_hat, w_hat);
  const double y = vec::dot(vec::cross(u_hat, b_hat), w_hat);
  return -std::atan2(y, x);
}

}  // namespace dihedral_detail

// Rotation about the central bond j-k of the chain i-j-k-l:
// E = v/2 (1 - cos(n phi0) cos(n phi)).
class Torsion final : public EnergyTerm {
 public:
  Torsion(Index i, Index j, Index k, Index l, double phi0, double n, double v)
      : i(i), j(j), k(k), l(l), phi0(phi0), n(n), v(v) {}

  bool same_atoms(std::vector<Index> atoms) const override;
  double force_constant() const override;

  // Evaluated on every step of the optimiser, hence defined here so that runs inline them.
  double energy(std::span<const Vec3> coordinates) const override {
    const Vec3& p_i = platform::at(coordinates, i);
    const Vec3& p_j = platform::at(coordinates, j);
    const Vec3& p_k = platform::at(coordinates, k);
    const Vec3& p_l = platform::at(coordinates, l);
    const double phi = dihedral_detail::phi(p_i, p_j, p_k, p_l);
    return (1.0 - std::cos(n * phi) * std::cos(n * phi0)) * (v * 0.5);
  }

  void add_gradient(std::span<const Vec3> coordinates, std::span<Vec3> gradient) const override {
    const Vec3& p_i = platform::at(coordinates, i);
    const Vec3& p_j = platform::at(coordinates, j);
    const Vec3& p_k = platform::at(coordinates, k);
    const Vec3& p_l = platform::at(coordinates, l);
    const double phi = dihedral_detail::phi(p_i, p_j, p_k, p_l);
    // dE/dphi.
    const double f = (n * v * 0.5) * std::cos(n * phi0) * std::sin(n * phi);

    const Vec3 f_vec = vec::sub(p_i, p_j);
    const Vec3 g_vec = vec::sub(p_j, p_k);
    const Vec3 h_vec = vec::sub(p_l, p_k);
    const Vec3 a = vec::cross(f_vec, g_vec);
    const Vec3 b = vec::cross(h_vec, g_vec);
    const double aa = vec::dot(a, a);
    const double bb = vec::dot(b, b);
    const double len_g = vec::norm(g_vec);
    const double fg = vec::dot(f_vec, g_vec);
    const double hg = vec::dot(h_vec, g_vec);

    const double ga = len_g / aa;
    const double gb = len_g / bb;
    const double fga = fg / (aa * len_g);
    const double hgb = hg / (bb * len_g);
    Vec3 d_i;
    Vec3 d_j;
    Vec3 d_k;
    Vec3 d_l;
    for (int c = 0; c < 3; ++c) {
      d_i[c] = -ga * a[c];
      d_l[c] = gb * b[c];
      d_j[c] = (ga + fga) * a[c] - hgb * b[c];
      d_k[c] = (hgb - gb) * b[c] - fga * a[c];
    }
    vec::add_to(platform::at(gradient, i), vec::scale(d_i, f));
    vec::add_to(platform::at(gradient, j), vec::scale(d_j, f));
    vec::add_to(platform::at(gradient, k), vec::scale(d_k, f));
    vec::add_to(platform::at(gradient, l), vec::scale(d_l, f));
  }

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

  double energy(std::span<const Vec3> coordinates) const override {
    const Vec3& p_i = platform::at(coordinates, i);
    const Vec3& p_j = platform::at(coordinates, j);
    const Vec3& p_k = platform::at(coordinates, k);
    const Vec3& p_l = platform::at(coordinates, l);
    const Vec3 r_j = vec::sub(p_j, p_i);
    const Vec3 r_k = vec::sub(p_k, p_i);
    const Vec3 r_l = vec::sub(p_l, p_i);
    const double e_l = part(r_l, vec::cross(r_j, r_k));
    const double e_k = part(r_k, vec::cross(r_l, r_j));
    const double e_j = part(r_j, vec::cross(r_k, r_l));
    return (e_l + e_k + e_j) / 3.0;
  }

  void add_gradient(std::span<const Vec3> coordinates, std::span<Vec3> gradient) const override {
    const Vec3& p_i = platform::at(coordinates, i);
    const Vec3& p_j = platform::at(coordinates, j);
    const Vec3& p_k = platform::at(coordinates, k);
    const Vec3& p_l = platform::at(coordinates, l);
    const Vec3 r_j = vec::sub(p_j, p_i);
    const Vec3 r_k = vec::sub(p_k, p_i);
    const Vec3 r_l = vec::sub(p_l, p_i);
    Vec3 g_i{0.0, 0.0, 0.0};
    Vec3 g_j{0.0, 0.0, 0.0};
    Vec3 g_k{0.0, 0.0, 0.0};
    Vec3 g_l{0.0, 0.0, 0.0};
    // Bond a against the plane of b and c, in the cyclic orders of the energy.
    add_bond(r_l, r_j, r_k, g_i, g_l, g_j, g_k);
    add_bond(r_k, r_l, r_j, g_i, g_k, g_l, g_j);
    add_bond(r_j, r_k, r_l, g_i, g_j, g_k, g_l);
    vec::add_to(platform::at(gradient, i), g_i);
    vec::add_to(platform::at(gradient, j), g_j);
    vec::add_to(platform::at(gradient, k), g_k);
    vec::add_to(platform::at(gradient, l), g_l);
  }

  Index i;
  Index j;
  Index k;
  Index l;
  double c0;
  double c1;
  double c2;
  double k_omega;

 private:
  // Bond a's part k_omega · t_a (the energy is the sum of the three parts over 3), θ_a being the
  // angle between r_a and the normal n_a of the other two bonds. A bond of length zero still
  // gives 0/0 and NaN: that is no shape of a molecule.
  [[gnu::always_inline]] double part(const Vec3& r_a, const Vec3& n_a) const {
    const double nn = vec::dot(n_a, n_a);
    // The other two bonds on one line span no plane: the part is left out rather than 0/0.
    if (nn == 0.0) [[unlikely]]
      return 0.0;
    double u = vec::dot(r_a, n_a) / (vec::norm(r_a) * std::sqrt(nn));
    // Bond a along the normal: rounding can put the cosine just beyond ±1, where acos is NaN.
    if (1.0 - u * u <= 0.0) [[unlikely]]
      u = std::copysign(1.0, u);
    const double theta = std::acos(u);
    return k_omega * (c0 + c1 * std::sin(theta) + c2 * std::cos(2.0 * theta));
  }

  // Adds the derivative of bond a's part of the energy to the centre's and to a's, b's and c's
  // sums; n_a = r_b × r_c.
  [[gnu::always_inline]] void add_bond(const Vec3& r_a, const Vec3& r_b, const Vec3& r_c,
                                       Vec3& g_centre, Vec3& g_a, Vec3& g_b, Vec3& g_c) const {
    const Vec3 n_a = vec::cross(r_b, r_c);
    const double rr = vec::dot(r_a, r_a);
    const double nn = vec::dot(n_a, n_a);
    // No plane of b and c: the part has no energy, so nothing to add.
    if (nn == 0.0) [[unlikely]]
      return;
    const double len_r = std::sqrt(rr);
    const double len_n = std::sqrt(nn);
    const double u = vec::dot(r_a, n_a) / (len_r * len_n);
    const double sin_squared = 1.0 - u * u;
    // Bond a along the normal (sin² θ_a rounds to 0 or below): the part's energy has a cusp
    // there, with no single slope, and the formula below would divide by zero or take the root
    // of a negative number. On purpose nothing is added.
    if (sin_squared <= 0.0) [[unlikely]]
      return;
    const double theta = std::acos(u);
    // dE/dθ_a · dθ_a/du_a.
    const double f = (k_omega / 3.0) * (c1 * std::cos(theta) - 2.0 * c2 * std::sin(2.0 * theta)) *
                     (-1.0 / std::sqrt(sin_squared));
    const double rn = len_r * len_n;
    Vec3 d_a;
    Vec3 w_a;
    for (int c = 0; c < 3; ++c) {
      d_a[c] = n_a[c] / rn - u * r_a[c] / rr;
      w_a[c] = r_a[c] / rn - u * n_a[c] / nn;
    }
    const Vec3 d_b = vec::cross(r_c, w_a);
    const Vec3 d_c = vec::cross(w_a, r_b);
    vec::add_to(g_a, vec::scale(d_a, f));
    vec::add_to(g_b, vec::scale(d_b, f));
    vec::add_to(g_c, vec::scale(d_c, f));
    vec::add_to(g_centre, vec::scale(vec::add(vec::add(d_a, d_b), d_c), -f));
  }
};

}  // namespace varnu::ff
