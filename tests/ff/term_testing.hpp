#pragma once
// Helpers shared by the energy-term tests.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "coordinates.hpp"

namespace varnu::ff::testing {

inline Gradient zero_rows(std::size_t count) { return Gradient(count, Vec3{0.0, 0.0, 0.0}); }

// Every component of the given rows is NaN.
inline bool all_nan(std::span<const Vec3> rows) {
  for (const Vec3& row : rows)
    for (double v : row)
      if (!std::isnan(v)) return false;
  return true;
}

// Compares row by row with an absolute tolerance.
inline void expect_rows_near(std::span<const Vec3> actual, std::span<const Vec3> expected,
                             double tolerance) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t r = 0; r < actual.size(); ++r)
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(actual[r][c], expected[r][c], tolerance) << "row " << r << " component " << c;
}

// Compares row by row exactly (+0.0 and -0.0 count as equal).
inline void expect_rows_eq(std::span<const Vec3> actual, std::span<const Vec3> expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t r = 0; r < actual.size(); ++r)
    for (int c = 0; c < 3; ++c)
      EXPECT_EQ(actual[r][c], expected[r][c]) << "row " << r << " component " << c;
}

// The bits of a value, every NaN as one: which of two NaNs an operation passes on depends on
// the order in which the compiler puts its operands, and no NaN's sign or payload is ever seen
// (the writer prints every NaN as "NaN").
inline std::uint64_t bits_of(double value) {
  if (std::isnan(value)) return ~std::uint64_t{0};
  std::uint64_t out;
  std::memcpy(&out, &value, sizeof out);
  return out;
}

inline std::vector<std::uint64_t> bits_of(std::span<const Vec3> rows) {
  std::vector<std::uint64_t> out;
  for (const Vec3& row : rows) {
    for (const double value : row) out.push_back(bits_of(value));
  }
  return out;
}

// A gradient that already holds values, signed zeros among them, so that additions that went
// astray or were overwritten show.
inline Gradient preloaded(std::size_t atoms) {
  Gradient out;
  for (std::size_t n = 0; n < atoms; ++n) {
    const double t = static_cast<double>(n);
    out.push_back({n % 3 == 0 ? -0.0 : 0.25 * t, n % 2 == 0 ? 0.0 : -t, 1.0 / (t + 1.0)});
  }
  return out;
}

}  // namespace varnu::ff::testing
