#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "coordinates.hpp"
#include "molecule.hpp"
#include "run_varnu.hpp"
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

namespace varnu {
namespace {

double parse_one(std::string_view token) {
  const auto result = parse_coordinates(token, "0", "0");
  if (!result.is_ok()) {
    ADD_FAILURE() << "not a number: " << token;
    return 0.0;
  }
  return result.value()[0];
}

TEST(ClosestPair, AtomsOnOnePointLowestFirstIndexThenLowestSecond) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  using Found = std::optional<std::pair<Index, Index>>;
  struct Case {
    const char* name;
    Coordinates coordinates;
    Found expected;
  };
  const Vec3 a = {0.5, 1.0, -2.0};
  const Vec3 b = {-3.0, 1.0, 2.0};  // sorts before a
  const Case cases[] = {
      {"none", {a, b, {0.5, 1.0, -2.5}, {0.5, 1.5, -2.0}}, std::nullopt},
      {"empty", {}, std::nullopt},
      // The group of b comes first in position order, but a's group has the lower first index.
      {"groups", {{9.0, 9.0, 9.0}, a, b, b, a, a}, Found{{1, 4}}},
      {"three at one point", {b, a, b, b}, Found{{0, 2}}},
      {"minus zero is zero", {{1.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, {-0.0, 0.0, -0.0}}, Found{{1, 2}}},
      // Points that are not finite coincide with nothing, not even themselves.
      {"not finite",
       {{nan, 0.0, 0.0}, {nan, 0.0, 0.0}, {inf, 1.0, 1.0}, {inf, 1.0, 1.0}},
       std::nullopt},
  };
  for (const Case& c : cases) {
    // Atoms on one point are the closest pair, 0 apart; none are when the closest lie further.
    const std::optional<AtomPair> closest = closest_pair(c.coordinates);
    Found coincident;
    if (closest && closest->distance == 0.0) coincident = Found{{closest->first, closest->second}};
    EXPECT_EQ(coincident, c.expected) << c.name;
  }
}

TEST(Separation, NeitherOverflowsNorUnderflows) {
  const double max = std::numeric_limits<double>::max();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    Vec3 p, q;
    double expected;
  };
  const Case cases[] = {
      {{0.0, 0.0, 0.0}, {3.0, 4.0, 12.0}, 13.0},
      {{1.0, 2.0, 3.0}, {1.0, 2.0, 3.0}, 0.0},
      // Squares of these underflow to zero or overflow to infinity; the distance is exact.
      {{0.0, 0.0, 0.0}, {1e-200, 0.0, 0.0}, 1e-200},
      {{0.0, 0.0, 1e-200}, {0.0, 0.0, 0.0}, 1e-200},
      {{0.0, 0.0, 0.0},
       {0.0, std::numeric_limits<double>::denorm_min(), 0.0},
       std::numeric_limits<double>::denorm_min()},
      {{0.0, 1e15, 1e308}, {0.0, 0.0, 1e308}, 1e15},
      {{0.0, 0.0, max}, {0.0, 0.0, 0.0}, max},
      {{0.0, 0.0, 3e-200}, {0.0, 4e-200, 0.0}, 5e-200},
      // A difference beyond the range of a double.
      {{0.0, 0.0, 1e308}, {0.0, 0.0, -1e308}, inf},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(separation(c.p, c.q), c.expected) << c.expected;
    EXPECT_EQ(separation(c.p, c.q), separation(c.q, c.p)) << c.expected;
  }
  EXPECT_TRUE(std::isnan(separation({NAN, 0.0, 0.0}, {0.0, 0.0, 0.0})));
}

// Every pair tried: the reference the search must agree with, ties included.
std::optional<AtomPair> closest_by_every_pair(const Coordinates& points) {
  std::optional<AtomPair> best;
  for (Index a = 0; a < points.size(); ++a) {
    for (Index b = a + 1; b < points.size(); ++b) {
      if (!is_finite(points[a]) || !is_finite(points[b])) continue;
      const double d = separation(points[a], points[b]);
      if (!best || d < best->distance) best = AtomPair{a, b, d};
    }
  }
  return best;
}

std::string pair_text(const std::optional<AtomPair>& pair) {
  if (!pair) return "none";
  return std::to_string(pair->first) + "-" + std::to_string(pair->second) + " at " +
         ::testing::PrintToString(pair->distance);
}

TEST(ClosestPair, SmallCases) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    Coordinates points;
    std::string expected;
  };
  const Case cases[] = {
      {"none", {}, "none"},
      {"one atom", {{1.0, 2.0, 3.0}}, "none"},
      {"two atoms", {{1.0, 2.0, 3.0}, {1.0, 2.0, 3.5}}, "0-1 at 0.5"},
      // Equal distances: the lowest first index, then the lowest second.
      {"ties", {{0.0, 0.0, 2.0}, {0.0, 0.0, 0.0}, {0.0, 0.0, 1.0}, {0.0, 0.0, 3.0}}, "0-2 at 1"},
      {"points that are not finite are passed over",
       {{nan, 0.0, 0.0}, {0.0, 0.0, 0.0}, {nan, 0.0, 0.0}, {0.0, 0.0, 4.0}},
       "1-3 at 4"},
      {"a difference that overflows",
       {{0.0, 0.0, 1e308}, {0.0, 0.0, -1e308}, {0.0, 1e15, 1e308}},
       "0-2 at 1e+15"},
      {"one point", {{5.0, 5.0, 5.0}, {1.0, 1.0, 1.0}, {5.0, 5.0, 5.0}}, "0-2 at 0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pair_text(closest_pair(c.points)), c.expected) << c.name;
  }
}

TEST(ClosestPair, AgreesWithEveryPairOnAwkwardSets) {
  std::mt19937_64 random(31);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::uniform_int_distribution<int> small(-3, 3);
  const std::size_t sets = testing::SANITIZED ? 60 : 300;
  for (std::size_t set = 0; set < sets; ++set) {
    const std::size_t n = set % 150;
    // Spread over every scale a coordinate can take, from subnormal to near overflow.
    const double scale = std::pow(10.0, static_cast<double>(set % 13) * 50.0 - 300.0);
    Coordinates points;
    for (std::size_t a = 0; a < n; ++a) {
      Vec3 p{};
      switch (set % 5) {
        case 0:  // anywhere in a cube
          p = {unit(random), unit(random), unit(random)};
          break;
        case 1:  // on a lattice: many pairs at the same distance
          p = {double(small(random)), double(small(random)), double(small(random))};
          break;
        case 2:  // on one line along z: every atom has the same x and y
          p = {0.0, 0.0, unit(random)};
          break;
        case 3:  // on one plane of equal x, on a lattice
          p = {1.0, double(small(random)), double(small(random))};
          break;
        default:  // in two tight clusters far apart
          p = {unit(random) * 1e-6 + (a % 2 ? 1.0 : -1.0), unit(random) * 1e-6,
               unit(random) * 1e-6};
          break;
      }
      for (double& x : p) x *= scale;
      points.push_back(p);
    }
    if (n > 3 && set % 7 == 0) points[n / 2] = {std::numeric_limits<double>::quiet_NaN(), 0.0, 0.0};
    EXPECT_EQ(pair_text(closest_pair(points)), pair_text(closest_by_every_pair(points)))
        << "set " << set << ", " << n << " atoms, scale " << scale;
  }
}

// Many atoms on few points, in any order of indices: the search must find the lowest pair of them
// (distance 0), whichever point holds it, and pass over points that are not finite however many
// atoms share them.
TEST(ClosestPair, AgreesWithEveryPairOnStackedAtoms) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  std::mt19937_64 random(34);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  const std::size_t sets = testing::SANITIZED ? 60 : 240;
  for (std::size_t set = 0; set < sets; ++set) {
    const std::size_t n = 2 + set % 120;
    // The points that atoms pile onto; the first two are zero with either sign in each axis.
    std::vector<Vec3> piles = {{0.0, 0.0, 0.0}, {-0.0, 0.0, -0.0}};
    const std::size_t more = 1 + set % 4;
    for (std::size_t k = 0; k < more; ++k) piles.push_back({unit(random), unit(random), 0.0});
    std::uniform_int_distribution<std::size_t> pile(0, piles.size() - 1);
    Coordinates points;
    for (std::size_t a = 0; a < n; ++a) {
      Vec3 p{};
      switch (set % 6) {
        case 0:  // all on one point
          p = piles[2];
          break;
        case 1:  // on few points, many atoms on each
          p = piles[pile(random)];
          break;
        case 2:  // on zero with random signs: one point
          for (double& x : p) x = random() % 2 ? 0.0 : -0.0;
          break;
        case 3:  // distinct atoms among the piles, most of them alone
          p = random() % 4 ? Vec3{unit(random), unit(random), unit(random)} : piles[pile(random)];
          break;
        case 4:  // piles of atoms that are not finite among two finite piles
          p = random() % 3   ? Vec3{nan, 0.0, 0.0}
              : random() % 2 ? Vec3{inf, 1.0, 1.0}
                             : piles[2 + a % (piles.size() - 2)];
          break;
        default:  // distinct atoms only, then one atom given twice somewhere
          p = {unit(random), unit(random), unit(random)};
          break;
      }
      points.push_back(p);
    }
    if (set % 6 == 5 && n > 2) points[random() % n] = points[random() % n];
    EXPECT_EQ(pair_text(closest_pair(points)), pair_text(closest_by_every_pair(points)))
        << "set " << set << ", " << n << " atoms";
  }
}

TEST(ParseCoordinates, AcceptedNumbers) {
  const double inf = std::numeric_limits<double>::infinity();
  const double min_sub = std::numeric_limits<double>::denorm_min();
  const std::string long_mantissa = "9007199254740993." + std::string(800, '0') + "1";
  const std::vector<std::pair<std::string_view, double>> cases = {
      {"1", 1.0},
      {"+1.", 1.0},
      {".5", 0.5},
      {"-2E-1", -0.2},
      {"1.e5", 1e5},
      {"007", 7.0},
      {"0.1", 0.1},
      // Correctly rounded: the exact decimal of 0.1, a tie that goes to even, and one just above
      // it.
      {"0.1000000000000000055511151231257827021181583404541015625", 0.1},
      {"9007199254740993", 9007199254740992.0},
      {"9007199254740993.0000000000000000001", 9007199254740994.0},
      {"1e400", inf},
      {"-1e400", -inf},
      {"1.7976931348623159e308", inf},
      {"1.7976931348623157e308", std::numeric_limits<double>::max()},
      // Either side of the midpoint between the largest double and the first power of two above.
      {"1.7976931348623158079e308", std::numeric_limits<double>::max()},
      {"-1.7976931348623158080e308", -inf},
      {"1e99999999999999999999999", inf},
      {"4.9e-324", min_sub},
      {"2.4703282292062328e-324", min_sub},
      {"1e-310", 1e-310},
      {"-4.9e-324", -min_sub},
      // A tie broken only by a digit far past where a converter may truncate a long mantissa.
      {long_mantissa, 9007199254740994.0},
      {"inf", inf},
      {"-INF", -inf},
      {"+Infinity", inf},
      {"-iNfInItY", -inf},
  };
  for (const auto& [token, expected] : cases) {
    EXPECT_EQ(parse_one(token), expected) << token;
  }
  // Magnitudes below the range become zero with the numeral's sign.
  for (std::string_view token : {"1e-400", "-1e-400", "0.0", "-0", "2.4e-324",
                                 "-2.4703282292062327e-324", "-0.000e-99999999999999999999"}) {
    const double v = parse_one(token);
    EXPECT_EQ(v, 0.0) << token;
    EXPECT_EQ(std::signbit(v), token.front() == '-') << token;
  }
  for (std::string_view token : {"nan", "NaN", "-nan", "+NAN"}) {
    EXPECT_TRUE(std::isnan(parse_one(token))) << token;
  }
}

TEST(ParseCoordinates, RejectedTokens) {
  for (std::string_view token :
       {"",      "+",       "-",         ".",    "+.",           "e5",    ".e1",  "1e",
        "1e+",   "1E-",     "1.2.3",     "1,5",  "1_000",        "0x1p3", "0x10", "nan(1)",
        "in",    "infinit", "infinityy", "nana", "++1",          "+-1",   "-+1",  "1e5.0",
        "1e1e1", " 1",      "1 ",        "1d5",  "\xef\xbc\x91", "abc",   "1f"}) {
    const auto result = parse_coordinates(token, "0", "0");
    ASSERT_FALSE(result.is_ok()) << "accepted: " << token;
    EXPECT_EQ(result.error(), "Failed to parse float") << token;
  }
}

TEST(ParseCoordinates, TestsRunInOrder) {
  struct Case {
    std::optional<std::string_view> x, y, z;
    std::string_view error;
  };
  const std::vector<Case> cases = {
      {std::nullopt, std::nullopt, std::nullopt, "An optional was None"},
      {"abc", std::nullopt, std::nullopt, "Failed to parse float"},
      {"1.0", std::nullopt, std::nullopt, "An optional was None"},
      {"1.0", "x", std::nullopt, "Failed to parse float"},
      {"1.0", "2.0", std::nullopt, "An optional was None"},
      {"1.0", "2.0", "z", "Failed to parse float"},
  };
  for (const auto& c : cases) {
    const auto result = parse_coordinates(c.x, c.y, c.z);
    ASSERT_FALSE(result.is_ok());
    EXPECT_EQ(result.error(), c.error);
  }
  const auto ok = parse_coordinates("1.0", "-2", "3e0");
  ASSERT_TRUE(ok.is_ok());
  EXPECT_EQ(ok.value(), (Vec3{1.0, -2.0, 3.0}));
}

}  // namespace
}  // namespace varnu
