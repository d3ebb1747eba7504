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

TEST(SteepestDescent, LostGradientStopsAtOnceNamingTheClosestPairOfTheInput) {
  const double inf = std::numeric_limits<double>::infinity();
  // Two pairs: atoms 1 and 2 lie 2e-9 Å apart, atoms 3 and 4 1e-9 Å.
  const Coordinates pairs = {{0.0, 0.0, 0.0}, {0.0, 0.0, 2e-9}, {5.0, 0.0, 0.0}, {5.0, 0.0, 1e-9}};
  const Vec3 zero = {0.0, 0.0, 0.0};
  struct Case {
    const char* name;
    Coordinates coordinates;
    Gradient gradient;
    std::string message;
  };
  const Case cases[] = {
      // Of the lost rows, the one whose atom lies nearest to another, not the first.
      {"NaN",
       pairs,
       {{NaN, 0.0, 0.0}, zero, zero, {0.0, NaN, 0.0}},
       "Atoms 3 and 4 lie 1e-09 Å apart; the gradient is not finite"},
      // A finite row too long to measure is lost as well.
      {"infinite and too long",
       pairs,
       {zero, {-inf, 0.0, 0.0}, {1e200, 0.0, 0.0}, zero},
       "Atoms 3 and 4 lie 1e-09 Å apart; the gradient is not finite"},
      // The closest pair of the input is named, whichever rows are lost.
      {"too long",
       pairs,
       {zero, {2e154, 0.0, 0.0}, zero, zero},
       "Atoms 3 and 4 lie 1e-09 Å apart; the gradient is too large to measure"},
      // No two atoms closer than a bond: the first lost row is named, and no cause.
      {"no close pair",
       {{0.0, 0.0, 0.0}, {0.0, 0.0, 0.5}, {5.0, 0.0, 0.0}},
       {zero, {NaN, 0.0, 0.0}, {1e200, 0.0, 0.0}},
       "The gradient at atom 2 is not finite; the result would not be a number"},
      {"equally near pairs",
       {{0.0, 0.0, 0.0}, {0.0, 0.0, 1e-9}, {5.0, 0.0, 0.0}, {5.0, 0.0, 1e-9}},
       {zero, {NaN, 0.0, 0.0}, {NaN, 0.0, 0.0}, zero},
       "Atoms 1 and 2 lie 1e-09 Å apart; the gradient is not finite"},
      {"equally near neighbours",
       {{0.0, 0.0, 0.0}, {1e-9, 0.0, 0.0}, {-1e-9, 0.0, 0.0}},
       {{NaN, 0.0, 0.0}, zero, zero},
       "Atoms 1 and 2 lie 1e-09 Å apart; the gradient is not finite"},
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

TEST(SteepestDescent, NonFiniteCoordinatesAtTheEndStop) {
  const double inf = std::numeric_limits<double>::infinity();
  // Converged at once: a lone atom has no terms, so nothing but the end check sees its position.
  ScriptedField converged({0.0}, constant_gradient({{0.0, 0.0, 0.0}}));
  SteepestDescent sd;
  Coordinates lone = {{NaN, 1.0, -inf}};
  EXPECT_FATAL(sd.run(lone, converged),
               "Atom 1 has a coordinate that is not finite (NaN, 1.0000, -inf); the result would "
               "not be a number");
  EXPECT_EQ(converged.kinds(), "EG");

  // The iteration limit reached with a finite gradient on a second atom at infinity.
  ScriptedField exhausted({1.0}, constant_gradient({{1.0, 1.0, 1.0}, {0.0, 0.0, 0.0}}));
  SteepestDescent limited;
  limited.max_iterations = 3;
  Coordinates far = {{0.0, 0.0, 0.0}, {2.5, inf, 0.0}};
  EXPECT_FATAL(limited.run(far, exhausted),
               "Atom 2 has a coordinate that is not finite (2.5000, inf, 0.0000); the result "
               "would not be a number");
  EXPECT_EQ(exhausted.gradient_calls, 3u);
}

TEST(SteepestDescent, AtomEndingFarFromItsStartStops) {
  // One step of size 1 moves atom 2 by the length of its gradient row, along x.
  const auto moved_by = [](double length) {
    return constant_gradient({{0.0, 0.0, 0.0}, {-length, 0.0, 0.0}, {0.0, 0.0, 0.0}});
  };
  const Coordinates crowded = {{0.0, 0.0, 0.0}, {0.0, 0.0, 0.01}, {3.0, 0.0, 0.0}};
  const Coordinates spread = {{0.0, 0.0, 0.0}, {0.0, 0.0, 1.5}, {3.0, 0.0, 0.0}};
  struct Case {
    const char* name;
    Coordinates coordinates;
    double length;
    std::string message;  // empty: no stop
  };
  const Case cases[] = {
      {"100 Å is as far as a result may go", spread, 100.0, ""},
      {"just past 100 Å", spread, std::nextafter(100.0, 200.0),
       "Atom 2 ended 100 Å from where it started; no atom may move more than 100 Å"},
      {"thrown far, beside a close atom", crowded, 2.4e16,
       "Atoms 1 and 2 lie 0.01 Å apart; atom 2 ended 2.4e+16 Å from where it started"},
      {"thrown far, no close atom", spread, 2400.0,
       "Atom 2 ended 2400 Å from where it started; no atom may move more than 100 Å"},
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

TEST(SteepestDescent, LostResultNamesCoincidentAtomsFirst) {
  // Atoms 2 and 4 share a point and atom 3 lies at NaN; the pair is the likely cause.
  const Coordinates coordinates = {
      {0.0, 0.0, 0.0}, {0.541, 1.233, -0.887}, {NaN, 0.0, 0.0}, {0.541, 1.233, -0.887}};
  ScriptedField field({1.0}, constant_gradient(Gradient(4, Vec3{NaN, NaN, NaN})));
  SteepestDescent sd;
  Coordinates moved = coordinates;
  EXPECT_FATAL(sd.run(moved, field),
               "Atoms 2 and 4 lie on the same point (0.5410, 1.2330, -0.8870); the result would "
               "not be a number");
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

TEST(SteepestDescent, LostResultsOfRealForceFieldsStop) {
  for (const testing::LostResult& c : testing::lost_results()) {
    testing::ScratchDir dir;
    platform::seed_hash_keys({1, 2});
    Molecule molecule = Molecule::from_xyz_file(dir.write("in.xyz", c.content).string());
    const Coordinates read = molecule.coordinates;
    std::unique_ptr<ff::ForceField> built;
    if (c.forcefield == "RB") {
      built = std::make_unique<ff::rb::RbForceField>(molecule);
    } else {
      built = std::make_unique<ff::uff::UffForceField>(molecule);
    }
    CountingField field(*built);
    EXPECT_FATAL(optimise(molecule, field), c.message) << c.label;
    if (!c.at_first_gradient) continue;
    EXPECT_EQ(field.energy_calls, 1u) << c.label;
    EXPECT_EQ(field.gradient_calls, 1u) << c.label;
    // Stopped before any step: the coordinates are as read (NaN compares unequal, so by text).
    EXPECT_EQ(::testing::PrintToString(molecule.coordinates), ::testing::PrintToString(read))
        << c.label;
  }
}

TEST(SteepestDescent, PairThrownApartStepsLaterIsStillNamed) {
  // The hydrogens of water 1e-9 Å apart: the first step throws them some 1e108 Å apart, the energy
  // rises, and after the restart's half step the third gradient is NaN on every atom, the oxygen
  // first. The pair is named all the same, with its distance in the input.
  testing::ScratchDir dir;
  platform::seed_hash_keys({1, 2});
  Molecule molecule = Molecule::from_xyz_file(
      dir.write("in.xyz", "3\n\nO 0.0 0.0 0.1173\nH 0.0 0.7572 -0.4692\nH 1e-9 0.7572 -0.4692\n")
          .string());
  ff::uff::UffForceField uff(molecule);
  CountingField field(uff);
  EXPECT_FATAL(optimise(molecule, field),
               "Atoms 2 and 3 lie 1e-09 Å apart; the gradient is not finite");
  EXPECT_EQ(field.gradient_calls, 3u);
}

TEST(SteepestDescent, HydrogenBesideItsTwinIsASoundResult) {
  // The copy 0.3 Å off is pushed away without flinging anything: no stop, every atom near its
  // start.
  const std::string fragment = testing::hydrogen_added_twice("2.130000");
  for (const bool rb : {false, true}) {
    testing::ScratchDir dir;
    platform::seed_hash_keys({1, 2});
    Molecule molecule = Molecule::from_xyz_file(dir.write("in.xyz", fragment).string());
    const Coordinates read = molecule.coordinates;
    std::unique_ptr<ff::ForceField> field;
    if (rb) {
      field = std::make_unique<ff::rb::RbForceField>(molecule);
    } else {
      field = std::make_unique<ff::uff::UffForceField>(molecule);
    }
    optimise(molecule, *field);
    for (std::size_t a = 0; a < read.size(); ++a) {
      EXPECT_LT(separation(molecule.coordinates[a], read[a]), 7.0) << (rb ? "RB" : "UFF") << a;
    }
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
