#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ff/rb/core.hpp"
#include "ff/uff/core.hpp"
#include "lost_results.hpp"
#include "molecule.hpp"
#include "opt/sd.hpp"
#include "platform/keyed.hpp"
#include "support.hpp"

namespace varnu::opt {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// A force field that plays back scripted answers and records every call with the coordinates it
// was given.
class ScriptedField final : public ff::ForceField {
 public:
  struct Call {
    char kind;  // 'E' or 'G'
    Coordinates seen;
  };

  // energies[n] answers the n-th energy call (the last entry repeats); gradient_for(n, coords)
  // answers the n-th gradient call.
  ScriptedField(std::vector<double> energies,
                std::function<Gradient(std::size_t, const Coordinates&)> gradient_for)
      : energies_(std::move(energies)), gradient_for_(std::move(gradient_for)) {}

  double energy(std::span<const Vec3> coordinates) override {
    calls.push_back({'E', Coordinates(coordinates.begin(), coordinates.end())});
    std::size_t n = energy_calls++;
    return energies_[std::min(n, energies_.size() - 1)];
  }

  std::span<const Vec3> gradient(std::span<const Vec3> coordinates) override {
    Coordinates seen(coordinates.begin(), coordinates.end());
    calls.push_back({'G', seen});
    buffer_ = gradient_for_(gradient_calls++, seen);
    return buffer_;
  }

  std::string kinds() const {
    std::string out;
    for (const Call& call : calls) out += call.kind;
    return out;
  }

  std::vector<Call> calls;
  std::size_t energy_calls = 0;
  std::size_t gradient_calls = 0;

 private:
  std::vector<double> energies_;
  std::function<Gradient(std::size_t, const Coordinates&)> gradient_for_;
  Gradient buffer_;
};

auto constant_gradient(Gradient rows) {
  return [rows](std::size_t, const Coordinates&) { return rows; };
}

const Coordinates START = {{1.0, 2.0, 3.0}, {-1.0, 0.5, 0.0}};
const Gradient PUSH = {{1.0, -2.0, 0.5}, {0.0, 3.0, -1.0}};

Coordinates stepped(Coordinates coordinates, const Gradient& gradient, double step, int times) {
  for (int t = 0; t < times; ++t) {
    for (std::size_t i = 0; i < gradient.size(); ++i) {
      for (std::size_t k = 0; k < 3; ++k) {
        coordinates[i][k] = coordinates[i][k] - step * gradient[i][k];
      }
    }
  }
  return coordinates;
}

TEST(SteepestDescent, RiseAtSecondEnergyRestartsFromStartWithHalfStep) {
  ScriptedField field({1.0, 2.0}, constant_gradient(PUSH));
  SteepestDescent sd;
  sd.max_iterations = 2;
  Coordinates coordinates = START;
  sd.run(coordinates, field);

  EXPECT_EQ(field.kinds(), "EGEG");
  EXPECT_EQ(field.calls[0].seen, START);
  EXPECT_EQ(field.calls[1].seen, START);
  EXPECT_EQ(field.calls[2].seen, stepped(START, PUSH, 0.0001, 1));
  // After the restart the gradient is taken at the initial coordinates again.
  EXPECT_EQ(field.calls[3].seen, START);
  EXPECT_EQ(sd.iteration, 2u);
  EXPECT_EQ(sd.step_size, 0.00005);
  EXPECT_TRUE(sd.energies.empty());
  EXPECT_EQ(sd.initial_coordinates, START);
  EXPECT_EQ(coordinates, stepped(START, PUSH, 0.00005, 1));
}

TEST(SteepestDescent, EnergyWatchEndsAfterFiveStoredEnergies) {
  struct Case {
    const char* name;
    std::vector<double> energies;
    double final_step;
    std::size_t energy_calls;
  };
  const Case cases[] = {
      // Later energies rise sharply, but nobody asks for them any more.
      {"falling then rising", {5.0, 4.0, 3.0, 2.0, 1.0, 100.0, 200.0}, 0.0001, 5},
      {"equal energies are no rise", {1.0, 1.0, 1.0, 1.0, 1.0, 9.0}, 0.0001, 5},
      {"NaN never counts as a rise", {1.0, NaN, 3.0, NaN, 0.5, 9.0}, 0.0001, 5},
      // Rise at the fourth energy: restart, then five more energies are watched.
      {"restart reopens the watch", {4.0, 3.0, 2.0, 2.5, 1.0, 0.9, 0.8, 0.7, 0.6, 9.0}, 0.00005, 9},
  };
  for (const Case& c : cases) {
    ScriptedField field(c.energies, constant_gradient(PUSH));
    SteepestDescent sd;
    sd.max_iterations = 30;
    Coordinates coordinates = START;
    sd.run(coordinates, field);
    EXPECT_EQ(field.energy_calls, c.energy_calls) << c.name;
    EXPECT_EQ(field.gradient_calls, 30u) << c.name;
    EXPECT_EQ(sd.step_size, c.final_step) << c.name;
    EXPECT_EQ(sd.iteration, 30u) << c.name;
  }
}

TEST(SteepestDescent, ConvergenceTestIsStrictOnTheSquareRootOfTheMeanRowLength) {
  // One row of length m² gives the measure sqrt(m² / 1) = m exactly.
  const double at_tolerance = 0.1;
  const double below_tolerance = std::nextafter(0.1, 0.0);
  ASSERT_EQ(std::sqrt(at_tolerance * at_tolerance), at_tolerance);
  ASSERT_EQ(std::sqrt(below_tolerance * below_tolerance), below_tolerance);

  for (double m : {at_tolerance, below_tolerance}) {
    testing::CapturingLogger logger;
    ScriptedField field({1.0}, constant_gradient({{0.0, m * m, 0.0}}));
    SteepestDescent sd;
    sd.max_iterations = 3;
    Coordinates coordinates = {{0.0, 0.0, 0.0}};
    sd.run(coordinates, field);
    if (m == at_tolerance) {
      EXPECT_EQ(sd.iteration, 3u);
      EXPECT_TRUE(logger.records.empty());
    } else {
      EXPECT_EQ(sd.iteration, 0u);
      EXPECT_EQ(logger.messages(), std::vector<std::string>{"Converged in 0 steps"});
    }
  }

  // The row lengths are averaged over the rows before the root: lengths 0.0196 and 0 give
  // sqrt(0.0098) = 0.099, which passes, while the root of their sum (0.14) would not.
  ScriptedField mixed({1.0}, constant_gradient({{0.0196, 0.0, 0.0}, {0.0, 0.0, 0.0}}));
  SteepestDescent sd;
  Coordinates coordinates = {{0.0, 0.0, 0.0}, {1.0, 0.0, 0.0}};
  sd.run(coordinates, mixed);
  EXPECT_EQ(sd.iteration, 0u);
}

TEST(SteepestDescent, ZeroGradientConvergesAtOnceWithoutMoving) {
  testing::CapturingLogger logger;
  ScriptedField field({7.0}, constant_gradient({{0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}}));
  Coordinates coordinates = START;
  SteepestDescent sd;
  sd.run(coordinates, field);
  EXPECT_EQ(field.kinds(), "EG");
  EXPECT_EQ(coordinates, START);
  ASSERT_EQ(logger.records.size(), 1u);
  EXPECT_EQ(logger.records[0].level, log::Level::Info);
  EXPECT_EQ(logger.records[0].target, "varnu::opt::sd");
  EXPECT_EQ(logger.records[0].message, "Converged in 0 steps");
}

TEST(SteepestDescent, CountInConvergenceRecordIncludesStepsBeforeRestarts) {
  testing::CapturingLogger logger;
  // Rise at the second energy (restart), then the fourth gradient call is zero.
  ScriptedField field({1.0, 2.0, 0.5}, [](std::size_t n, const Coordinates&) {
    return n == 3 ? Gradient{{0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}} : PUSH;
  });
  Coordinates coordinates = START;
  SteepestDescent sd;
  sd.run(coordinates, field);
  EXPECT_EQ(logger.messages(), std::vector<std::string>{"Converged in 3 steps"});
  EXPECT_EQ(coordinates, stepped(START, PUSH, 0.00005, 2));
}

TEST(SteepestDescent, OptimiseStopsSilentlyAfterFiveHundredSteps) {
  testing::CapturingLogger logger;
  ScriptedField field({3.0, 2.0, 1.0, 0.5, 0.25}, constant_gradient(PUSH));
  Molecule molecule;
  molecule.coordinates = START;
  optimise(molecule, field);
  EXPECT_EQ(field.gradient_calls, 500u);
  EXPECT_EQ(field.energy_calls, 5u);
  EXPECT_EQ(molecule.coordinates, stepped(START, PUSH, 0.0001, 500));
  EXPECT_TRUE(logger.records.empty());
}

TEST(SteepestDescent, NoAtomsRunsAllIterationsSilently) {
  testing::CapturingLogger logger;
  ScriptedField field({0.0}, constant_gradient({}));
  Molecule molecule;
  optimise(molecule, field);
  EXPECT_EQ(field.gradient_calls, 500u);
  EXPECT_EQ(field.energy_calls, 5u);
  EXPECT_TRUE(molecule.coordinates.empty());
  EXPECT_TRUE(logger.records.empty());
}

TEST(SteepestDescent, LostGradientStopsAtOnceNamingTheFirstLostRow) {
  const double inf = std::numeric_limits<double>::infinity();
  const Coordinates three = {{0.0, 0.0, 0.0}, {0.0, 0.0, 1.5}, {5.0, 0.0, 0.0}};
  const Vec3 zero = {0.0, 0.0, 0.0};
  struct Case {
    const char* name;
    Coordinates coordinates;
    Gradient gradient;
    std::string message;
  };
  const Case cases[] = {
      {"NaN",
       three,
       {zero, zero, {0.0, NaN, 0.0}},
       "The gradient at atom 3 is not finite; the result would not be a number"},
      {"infinite",
       three,
       {zero, {-inf, 0.0, 0.0}, zero},
       "The gradient at atom 2 is not finite; the result would not be a number"},
      // A finite row too long to measure is lost as well; the word is the named row's own.
      {"too long before NaN",
       three,
       {zero, {1e200, 0.0, 0.0}, {NaN, 0.0, 0.0}},
       "The gradient at atom 2 is too large to measure; the result would not be a number"},
      {"NaN before too long",
       three,
       {zero, {NaN, 0.0, 0.0}, {1e200, 0.0, 0.0}},
       "The gradient at atom 2 is not finite; the result would not be a number"},
      {"lone atom",
       {{1.0, 2.0, 3.0}},
       {{1e200, 1e200, 0.0}},
       "The gradient at atom 1 is too large to measure; the result would not be a number"},
      // A force field breaking the one-row-per-atom rule: the extra row has no position.
      {"row beyond the atoms",
       {{1.0, 2.0, 3.0}},
       {zero, {NaN, 0.0, 0.0}},
       "The gradient is not finite; the result would not be a number"},
  };
  for (const Case& c : cases) {
    ScriptedField field({1.0}, constant_gradient(c.gradient));
    SteepestDescent sd;
    Coordinates coordinates = c.coordinates;
    EXPECT_FATAL(sd.run(coordinates, field), c.message) << c.name;
    EXPECT_EQ(field.kinds(), "EG") << c.name;
    EXPECT_EQ(coordinates, c.coordinates) << c.name;
  }
}

TEST(SteepestDescent, InputNoDescentCanStartFromIsRefusedBeforeAnyEvaluation) {
  const double inf = std::numeric_limits<double>::infinity();
  const double below_limit = std::nextafter(0.5, 0.0);
  struct Case {
    const char* name;
    Coordinates coordinates;
    std::string message;
  };
  const Case cases[] = {
      // Atoms on one point come first, then a point that is not finite, then the closest pair.
      {"on one point before NaN",
       {{0.0, 0.0, 0.0}, {0.541, 1.233, -0.887}, {NaN, 0.0, 0.0}, {0.541, 1.233, -0.887}},
       "Atoms 2 and 4 lie on the same point (0.5410, 1.2330, -0.8870); the result would not be a "
       "number"},
      {"minus zero is zero",
       {{1.0, 0.0, 0.0}, {1.0, -0.0, 0.0}},
       "Atoms 1 and 2 lie on the same point (1.0000, 0.0000, 0.0000); the result would not be a "
       "number"},
      {"NaN before a close pair",
       {{0.0, 0.0, 0.0}, {0.0, 0.0, 0.1}, {1.0, NaN, -inf}},
       "Atom 3 has a coordinate that is not finite (1.0000, NaN, -inf); the result would not be a "
       "number"},
      {"the closest pair",
       {{0.0, 0.0, 0.0}, {0.0, 0.0, 0.3}, {5.0, 0.0, 0.0}, {5.0, 0.2, 0.0}},
       "Atoms 3 and 4 lie 0.2 Å apart; no two atoms may lie closer than 0.5 Å"},
      {"the lowest of equal pairs",
       {{5.0, 0.0, 0.0}, {5.0, 0.0, 0.2}, {0.0, 0.0, 0.0}, {0.2, 0.0, 0.0}},
       "Atoms 1 and 2 lie 0.2 Å apart; no two atoms may lie closer than 0.5 Å"},
      // The distance never reads as the limit: as many digits as show which side it is on.
      {"0.49996 Å",
       {{0.0, 0.0, 0.0}, {0.0, 0.49996, 0.0}},
       "Atoms 1 and 2 lie 0.49996 Å apart; no two atoms may lie closer than 0.5 Å"},
      {"the largest double below 0.5 Å",
       {{0.0, 0.0, 0.0}, {0.0, 0.0, below_limit}},
       "Atoms 1 and 2 lie 0.4999999999999999 Å apart; no two atoms may lie closer than 0.5 Å"},
      {"1e-9 Å",
       {{0.0, 0.0, 0.0}, {1e-9, 0.0, 0.0}},
       "Atoms 1 and 2 lie 1e-09 Å apart; no two atoms may lie closer than 0.5 Å"},
  };
  for (const Case& c : cases) {
    ScriptedField field({1.0}, constant_gradient(Gradient(c.coordinates.size(), Vec3{})));
    SteepestDescent sd;
    Coordinates coordinates = c.coordinates;
    EXPECT_FATAL(sd.run(coordinates, field), c.message) << c.name;
    EXPECT_EQ(field.kinds(), "") << c.name;
  }

  // Exactly 0.5 Å apart is allowed.
  ScriptedField field({1.0}, constant_gradient(Gradient(2, Vec3{})));
  SteepestDescent sd;
  Coordinates half = {{0.0, 0.0, 0.0}, {0.0, 0.5, 0.0}};
  sd.run(half, field);
  EXPECT_EQ(field.kinds(), "EG");
}

TEST(SteepestDescent, CoordinatesInMessagesAreShort) {
  // Four decimals while a double holds the units digit, beyond that the exponent form.
  const std::pair<double, std::string> cases[] = {
      {0.541, "0.5410"},
      {-1000.0, "-1000.0000"},
      {-1e-300, "-0.0000"},
      {std::nextafter(1e16, 0.0), "9999999999999998.0000"},
      {1e16, "1.0000e+16"},
      {-1.23456e20, "-1.2346e+20"},
      {std::numeric_limits<double>::max(), "1.7977e+308"},
  };
  for (const auto& [value, text] : cases) {
    ScriptedField converged({0.0}, constant_gradient({{0.0, 0.0, 0.0}}));
    SteepestDescent sd;
    Coordinates lone = {{NaN, value, 0.0}};
    EXPECT_FATAL(sd.run(lone, converged), "Atom 1 has a coordinate that is not finite (NaN, " +
                                              text + ", 0.0000); the result would not be a number")
        << text;
  }
}

TEST(SteepestDescent, CoordinatesThatOverflowAtTheEndStop) {
  // Finite steps that carry an atom past the range of a double: it ended infinitely far off.
  ScriptedField field({1.0}, constant_gradient({{0.0, 0.0, 0.0}, {-1e150, 0.0, 0.0}}));
  SteepestDescent sd;
  sd.step_size = 1e300;
  sd.max_iterations = 1;
  Coordinates coordinates = {{0.0, 0.0, 0.0}, {1.0, 0.0, 0.0}};
  EXPECT_FATAL(sd.run(coordinates, field),
               "Atom 2 ended inf Å from where it started; no atom may move more than 100 Å");
}

TEST(SteepestDescent, AtomEndingFarFromItsStartStops) {
  // One step of size 1 moves atom 2 by the length of its gradient row, along x.
  const auto moved_by = [](double length) {
    return constant_gradient({{0.0, 0.0, 0.0}, {-length, 0.0, 0.0}, {0.0, 0.0, 0.0}});
  };
  const Coordinates spread = {{0.0, 0.0, 0.0}, {0.0, 0.0, 1.5}, {3.0, 0.0, 0.0}};
  struct Case {
    const char* name;
    Coordinates coordinates;
    double length;
    std::string message;  // empty: no stop
  };
  const Case cases[] = {
      {"100 Å is as far as a result may go", spread, 100.0, ""},
      // The distance never reads as the limit: as many digits as show which side it is on.
      {"the smallest double past 100 Å", spread, std::nextafter(100.0, 200.0),
       "Atom 2 ended 100.00000000000001 Å from where it started; no atom may move more than "
       "100 Å"},
      {"just past 100 Å", spread, 100.00004,
       "Atom 2 ended 100.00004 Å from where it started; no atom may move more than 100 Å"},
      {"thrown far", spread, 2400.0,
       "Atom 2 ended 2400 Å from where it started; no atom may move more than 100 Å"},
      {"thrown very far", spread, 2.4e16,
       "Atom 2 ended 2.4e+16 Å from where it started; no atom may move more than 100 Å"},
  };
  for (const Case& c : cases) {
    ScriptedField field({1.0}, moved_by(c.length));
    SteepestDescent sd;
    sd.step_size = 1.0;
    sd.max_iterations = 1;
    Coordinates coordinates = c.coordinates;
    if (c.message.empty()) {
      sd.run(coordinates, field);
      EXPECT_EQ(coordinates[1][0], c.length) << c.name;
    } else {
      EXPECT_FATAL(sd.run(coordinates, field), c.message) << c.name;
    }
  }

  // Converged there, too: the gradient is zero where the atom was thrown.
  ScriptedField settled({1.0}, [](std::size_t n, const Coordinates&) {
    return n == 0 ? Gradient{{0.0, 0.0, 0.0}, {-1e9, 0.0, 0.0}} : Gradient(2, Vec3{});
  });
  SteepestDescent converged;
  Coordinates pair = {{0.0, 0.0, 0.0}, {1.0, 0.0, 0.0}};
  EXPECT_FATAL(converged.run(pair, settled),
               "Atom 2 ended 1e+05 Å from where it started; no atom may move more than 100 Å");

  // The furthest atom is named, the first of equals.
  ScriptedField both({1.0}, constant_gradient({{0.0, 0.0, 500.0}, {-500.0, 0.0, 0.0}}));
  SteepestDescent sd;
  sd.step_size = 1.0;
  sd.max_iterations = 1;
  Coordinates two = {{0.0, 0.0, 0.0}, {1.0, 0.0, 0.0}};
  EXPECT_FATAL(sd.run(two, both),
               "Atom 1 ended 500 Å from where it started; no atom may move more than 100 Å");
}

TEST(SteepestDescent, StepTakenBackByARestartDoesNotCount) {
  // The first step throws atom 2 far off and the energy rises: the restart brings it back, and
  // the zero gradient there converges at the start.
  ScriptedField field({1.0, 2.0}, [](std::size_t n, const Coordinates&) {
    return n == 0 ? Gradient{{0.0, 0.0, 0.0}, {-1e12, 0.0, 0.0}} : Gradient(2, Vec3{});
  });
  SteepestDescent sd;
  Coordinates coordinates = START;
  sd.run(coordinates, field);
  EXPECT_EQ(coordinates, START);
  EXPECT_EQ(field.kinds(), "EGEG");
}

// Counts the calls it passes on to a real force field.
class CountingField final : public ff::ForceField {
 public:
  explicit CountingField(ff::ForceField& field) : field_(field) {}
  double energy(std::span<const Vec3> coordinates) override {
    ++energy_calls;
    return field_.energy(coordinates);
  }
  std::span<const Vec3> gradient(std::span<const Vec3> coordinates) override {
    ++gradient_calls;
    return field_.gradient(coordinates);
  }
  std::size_t energy_calls = 0;
  std::size_t gradient_calls = 0;

 private:
  ff::ForceField& field_;
};

// The real force field of that name, "RB" or "UFF", built for the molecule.
std::unique_ptr<ff::ForceField> forcefield_named(const std::string& name,
                                                 const Molecule& molecule) {
  if (name == "RB") return std::make_unique<ff::rb::RbForceField>(molecule);
  return std::make_unique<ff::uff::UffForceField>(molecule);
}

TEST(SteepestDescent, LostResultsOfRealForceFieldsStop) {
  for (const testing::LostResult& c : testing::lost_results()) {
    testing::ScratchDir dir;
    platform::seed_hash_keys({1, 2});
    Molecule molecule = Molecule::from_xyz_file(dir.write("in.xyz", c.content).string());
    const Coordinates read = molecule.coordinates;
    const std::unique_ptr<ff::ForceField> built = forcefield_named(c.forcefield, molecule);
    CountingField field(*built);
    EXPECT_FATAL(optimise(molecule, field), c.message) << c.label;
    // Refused before anything is evaluated, or stopped at the first gradient.
    const std::size_t calls = c.refused ? 0 : 1;
    EXPECT_EQ(field.energy_calls, calls) << c.label;
    EXPECT_EQ(field.gradient_calls, calls) << c.label;
    // Stopped before any step: the coordinates are as read (NaN compares unequal, so by text).
    EXPECT_EQ(::testing::PrintToString(molecule.coordinates), ::testing::PrintToString(read))
        << c.label;
  }
}

TEST(SteepestDescent, RefusalIsTheSameWhateverTheHashKeys) {
  // The copy 0.01 Å off once ended 0 in some runs and stopped in others, by the keys.
  const std::string fragment = testing::hydrogen_added_twice("1.840000");
  for (std::uint64_t key = 0; key < 8; ++key) {
    testing::ScratchDir dir;
    platform::seed_hash_keys({key, key * 7919});
    Molecule molecule = Molecule::from_xyz_file(dir.write("in.xyz", fragment).string());
    ff::uff::UffForceField uff(molecule);
    EXPECT_FATAL(optimise(molecule, uff),
                 "Atoms 6 and 7 lie 0.01 Å apart; no two atoms may lie closer than 0.5 Å")
        << key;
  }
}

TEST(SteepestDescent, AtomsHalfAnAngstromApartRun) {
  // H2 squeezed to 0.5 Å is stretched back towards its bond length; no stop.
  for (const std::string name : {"UFF", "RB"}) {
    testing::ScratchDir dir;
    platform::seed_hash_keys({1, 2});
    Molecule molecule =
        Molecule::from_xyz_file(dir.write("in.xyz", "2\n\nH 0 0 0\nH 0 0 0.5\n").string());
    optimise(molecule, *forcefield_named(name, molecule));
    const double bond = separation(molecule.coordinates[0], molecule.coordinates[1]);
    EXPECT_GT(bond, 0.5) << name;
    EXPECT_LT(bond, 1.0) << name;
  }
}

TEST(SteepestDescent, StepWalksTheGradientRows) {
  // Fewer rows leave the remaining coordinates where they are.
  ScriptedField shorter({1.0}, constant_gradient({{1.0, 1.0, 1.0}}));
  SteepestDescent sd;
  sd.max_iterations = 1;
  Coordinates coordinates = START;
  sd.run(coordinates, shorter);
  EXPECT_EQ(coordinates[1], START[1]);
  EXPECT_EQ(coordinates[0], (Vec3{0.9999, 1.9999, 2.9999}));

  // More rows stop before anything is written past the last coordinate row.
  ScriptedField longer({1.0}, constant_gradient({{1.0, 1.0, 1.0}, {1.0, 1.0, 1.0}}));
  SteepestDescent sd2;
  Coordinates one = {{0.0, 0.0, 0.0}};
  EXPECT_FATAL(sd2.run(one, longer), "index out of bounds: the len is 1 but the index is 1");
}

}  // namespace
}  // namespace varnu::opt
