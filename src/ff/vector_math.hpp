#pragma once
// Small vector arithmetic for the energy terms. Sums run x, then y, then z, so that lengths and
// dot products match `distance` and `angle` bit for bit.

#include <cmath>

#include <span>

#include "coordinates.hpp"
#include "platform/index.hpp"

namespace varnu::ff::vec {

[[gnu::always_inline]] inline Vec3 sub(const Vec3& a, const Vec3& b) {
  return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

[[gnu::always_inline]] inline double dot(const Vec3& a, const Vec3& b) {
  return (a[0] * b[0] + a[1] * b[1]) + a[2] * b[2];
}

[[gnu::always_inline]] inline double norm(const Vec3& a) { return std::sqrt(dot(a, a)); }

[[gnu::always_inline]] inline Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

[[gnu::always_inline]] inline Vec3 scale(const Vec3& a, double s) {
  return {a[0] * s, a[1] * s, a[2] * s};
}

// a / s component by component (not a * (1 / s), which rounds differently).
[[gnu::always_inline]] inline Vec3 divide(const Vec3& a, double s) {
  return {a[0] / s, a[1] / s, a[2] / s};
}

[[gnu::always_inline]] inline Vec3 add(const Vec3& a, const Vec3& b) {
  return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}

[[gnu::always_inline]] inline void add_to(Vec3& row, const Vec3& v) {
  row[0] += v[0];
  row[1] += v[1];
  row[2] += v[2];
}

// The gradient step shared by the two-atom terms, with u = p_i - p_j and g the term's factor:
// row i += g u, then row j += g (p_j - p_i), each row checked just before it is written.
[[gnu::always_inline]] inline void add_pair_gradient(std::span<Vec3> gradient, Index i, Index j,
                                                     const Vec3& p_i, const Vec3& p_j, double g) {
  add_to(platform::at(gradient, i), scale(sub(p_i, p_j), g));
  add_to(platform::at(gradient, j), scale(sub(p_j, p_i), g));
}

}  // namespace varnu::ff::vec
