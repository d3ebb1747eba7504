#pragma once
// Cartesian coordinates and the geometry that rests on them.

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/result.hpp"

namespace varnu {

// An atom's position in its molecule, counted from 0.
using Index = std::uint64_t;

// One [x, y, z] row, in ångström for positions.
using Vec3 = std::array<double, 3>;

// One row per atom, indexed by atom index; owned by the molecule.
using Coordinates = std::vector<Vec3>;

// One row per atom; owned by a force field.
using Gradient = std::vector<Vec3>;

// The angle whose cosine is `quotient`, the normalised dot product of two arms. Clamped to [-1, 1]
// on purpose: for collinear atoms rounding can push the quotient just past ±1, and acos would give
// NaN; clamped, the angle is π or 0 as the geometry says. A zero-length arm (0/0) stays NaN.
inline double angle_from_cosine(double quotient) {
  if (quotient > 1.0) quotient = 1.0;
  if (quotient < -1.0) quotient = -1.0;
  return std::acos(quotient);
}

// The angle at p_j between the arms to p_i and p_k, in radians; sums in the order x, y, z.
inline double angle_at(const Vec3& p_i, const Vec3& p_j, const Vec3& p_k) {
  const double ax = p_i[0] - p_j[0], ay = p_i[1] - p_j[1], az = p_i[2] - p_j[2];
  const double bx = p_k[0] - p_j[0], by = p_k[1] - p_j[1], bz = p_k[2] - p_j[2];
  const double dot = (ax * bx + ay * by) + az * bz;
  const double la = std::sqrt((ax * ax + ay * ay) + az * az);
  const double lb = std::sqrt((bx * bx + by * by) + bz * bz);
  return angle_from_cosine(dot / (la * lb));
}

// The angle i-j-k at the centre j of the given coordinates, in radians.
double angle(Index i, Index j, Index k, std::span<const Vec3> coordinates);

// The build undoes fast floating-point arithmetic after whatever flags it is given; should a
// compiler not, this stops it rather than compile the test below into a constant.
#if defined(__FAST_MATH__) || __FINITE_MATH_ONLY__ || defined(__ASSOCIATIVE_MATH__) || \
    defined(__RECIPROCAL_MATH__) || defined(__NO_SIGNED_ZEROS__)
#error "varnu needs IEEE floating-point arithmetic: build it without -ffast-math, -Ofast or their parts"
#endif

// Whether x, y and z are all finite.
inline bool is_finite(const Vec3& row) {
  return std::isfinite(row[0]) && std::isfinite(row[1]) && std::isfinite(row[2]);
}

// The distance between two points, scaled by the longest difference so that no square overflows
// or underflows: exact for two points apart on one axis, 1e-200 or 1e300 alike (three-argument
// std::hypot is not that careful on every standard library). Infinite when a difference
// overflows. For checking the input and diagnosing failures; the force fields measure with
// `distance`.
double separation(const Vec3& p, const Vec3& q);

// Two atoms and their `separation`, first below second.
struct AtomPair {
  Index first;
  Index second;
  double distance;
};

// Of the atoms at finite points, the two closest together, the lowest first index then the lowest
// second of equals; none for fewer than two. One sort for atoms on one point, then divide and
// conquer on distinct points: O(n log² n) at worst however the atoms lie, so cheap enough to check
// every input with.
std::optional<AtomPair> closest_pair(std::span<const Vec3> coordinates);

// The three coordinate tokens of one atom line as doubles, or "An optional was None" /
// "Failed to parse float" for the first token that is absent or not a number.
platform::Result<Vec3> parse_coordinates(std::optional<std::string_view> x,
                                         std::optional<std::string_view> y,
                                         std::optional<std::string_view> z);

}  // namespace varnu
