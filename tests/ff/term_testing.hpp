#pragma once
// Helpers shared by the energy-term tests.

#include <gtest/gtest.h>

#include <cmath>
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

}  // namespace varnu::ff::testing
