#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "coordinates.hpp"
#include "molecule.hpp"
#include "support.hpp"

namespace varnu {
namespace {

TEST(Angle, RightAngleAndStraightLines) {
  const Coordinates right = {{1.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, {0.0, 2.0, 0.0}};
  EXPECT_DOUBLE_EQ(angle(0, 1, 2, right), std::numbers::pi / 2);
  // On the diagonal the cosine rounds past -1; the angle is still π, not NaN.
  const Coordinates diagonal = {{0.0, 0.0, 0.0}, {1.0, 1.0, 1.0}, {2.0, 2.0, 2.0}};
  {
    const double ax = -1.0, dot = 3.0 * ax * 1.0, len = std::sqrt(3.0);
    ASSERT_LT(dot / (len * len), -1.0) << "fixture no longer rounds past -1";
  }
  EXPECT_EQ(angle(0, 1, 2, diagonal), std::numbers::pi);
  // Both ends on one side: the cosine rounds past +1 and the angle is 0.
  const Coordinates folded = {{1.0, 1.0, 1.0}, {0.0, 0.0, 0.0}, {2.0, 2.0, 2.0}};
  EXPECT_EQ(angle(0, 1, 2, folded), 0.0);
}

TEST(Angle, DegenerateArmIsNaN) {
  const Coordinates c = {{0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, {1.0, 0.0, 0.0}};
  EXPECT_TRUE(std::isnan(angle(0, 1, 2, c)));
  const Coordinates n = {{NAN, 0.0, 0.0}, {0.0, 0.0, 0.0}, {1.0, 0.0, 0.0}};
  EXPECT_TRUE(std::isnan(angle(0, 1, 2, n)));
}

TEST(Angle, IndexOutOfBoundsStops) {
  const Coordinates c = {{0.0, 0.0, 0.0}, {1.0, 0.0, 0.0}};
  EXPECT_FATAL(angle(0, 1, 2, c), "index out of bounds: the len is 2 but the index is 2");
}

TEST(MoleculeIsLinear, ThresholdAndDegenerateCases) {
  Molecule m;
  m.atomic_numbers = {6, 6, 6};
  auto with_angle = [&](double theta) {
    m.coordinates = {{1.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, {std::cos(theta), std::sin(theta), 0.0}};
  };
  with_angle(std::numbers::pi - 0.09);
  EXPECT_TRUE(m.is_linear(0, 1, 2));
  with_angle(std::numbers::pi - 0.11);
  EXPECT_FALSE(m.is_linear(0, 1, 2));
  m.coordinates = {{-1.16, -1.16, -1.16}, {0.0, 0.0, 0.0}, {1.16, 1.16, 1.16}};
  EXPECT_TRUE(m.is_linear(0, 1, 2));
  m.coordinates = {{0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, {1.0, 0.0, 0.0}};
  EXPECT_FALSE(m.is_linear(0, 1, 2));
}

}  // namespace
}  // namespace varnu
