// The tests run with IEEE arithmetic whatever they were linked with, as the program does: -Ofast
// and -ffast-math at the link add start-up code that flushes subnormal numbers to zero, which the
// program undoes in main and this binary before its first test.

#include <cfenv>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace {

class DefaultFloatingPointEnvironment final : public ::testing::Environment {
 public:
  void SetUp() override { std::fesetenv(FE_DFL_ENV); }
};

[[maybe_unused]] ::testing::Environment* const default_environment =
    ::testing::AddGlobalTestEnvironment(new DefaultFloatingPointEnvironment);

TEST(IeeeArithmetic, SubnormalsInfinitiesAndNanAreKept) {
  // volatile, so that the compiler cannot fold what the processor is to compute.
  volatile double smallest = std::numeric_limits<double>::denorm_min();
  volatile double two = 2.0;
  const double doubled = smallest * two;
  EXPECT_GT(doubled, 0.0);
  EXPECT_EQ(doubled / two, std::numeric_limits<double>::denorm_min());

  volatile double huge = std::numeric_limits<double>::max();
  const double overflowed = huge * two;
  EXPECT_FALSE(std::isfinite(overflowed));
  EXPECT_TRUE(std::isnan(overflowed - overflowed));
  EXPECT_TRUE(std::signbit(-0.0 * two));
}

}  // namespace
