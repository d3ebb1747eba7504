#include "opt/sd.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include <fast_float/fast_float.h>
#include <fmt/format.h>

#include "molecule.hpp"
#include "platform/fatal.hpp"
#include "platform/index.hpp"
#include "platform/log.hpp"

namespace varnu::opt {

namespace {

constexpr std::size_t WATCHED_ENERGIES = 5;

double row_length(const Vec3& row) {
  return std::sqrt(row[0] * row[0] + row[1] * row[1] + row[2] * row[2]);
}

// The square root of the mean Euclidean row length (not an RMS); NaN for no rows.
double gradient_measure(std::span<const Vec3> gradient) {
  double sum = 0.0;
  for (const Vec3& row : gradient) sum += row_length(row);
  return std::sqrt(sum / static_cast<double>(gradient.size()));
}

// From here on a double cannot hold even its units digit (its neighbours lie 2 apart): the fixed
// form would pad out up to some 300 digits that are not there.
constexpr double FIXED_LIMIT = 1e16;

// A component as opt.xyz would show it, to four decimals; from FIXED_LIMIT on in the exponent
// form, with four decimals too.
std::string component_text(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  if (std::fabs(value) >= FIXED_LIMIT) return fmt::format("{:.4e}", value);
  return fmt::format("{:.4f}", value);
}

std::string point_text(const Vec3& p) {
  return fmt::format("({}, {}, {})", component_text(p[0]), component_text(p[1]),
                     component_text(p[2]));
}

// Closer than any bond (the shortest, in H2, is 0.74 Å): two atoms this close are a fault of the
// input, such as an atom given twice or a structure with its alternate locations, and no force
// field can start from them.
constexpr double CLOSER_THAN_ANY_BOND = 0.5;

// Further than any atom of a sound result moves from where it started (those of real molecules
// move a few ångström at most); an atom this far off was thrown there.
constexpr double FURTHEST_MOVE = 100.0;

// A distance printed beside the limit it is measured against: four significant digits in the
// shorter of the fixed and exponent forms, as printf's %g ("0.01", "1e-09"), and as many more as
// it takes for the text to read on the value's own side of the limit (0.49996 is "0.49996", not
// "0.5"). Seventeen digits give the double back, so the loop ends.
std::string beside_limit(double value, double limit) {
  std::string text;
  for (int digits = 4; digits <= 17; ++digits) {
    text = fmt::format("{:.{}g}", value, digits);
    double read = 0.0;
    fast_float::from_chars(text.data(), text.data() + text.size(), read);
    if ((value < limit) == (read < limit) && (value > limit) == (read > limit)) break;
  }
  return text;
}

// Refuses an input that no descent can start from, before anything is evaluated, and the same
// way whatever the hash keys: two atoms on one point (which every term between them turns into
// 0/0), an atom at a point that is not finite, or two atoms closer than any bond, the closest
// pair named, the lowest of equals. Atoms are named as the user counts them in the file, from 1.
void expect_usable_input(std::span<const Vec3> input) {
  const std::optional<AtomPair> closest = closest_pair(input);
  if (closest && closest->distance == 0.0) {
    platform::fatal(fmt::format(
        "Atoms {} and {} lie on the same point {}; the result would not be a number",
        closest->first + 1, closest->second + 1, point_text(platform::at(input, closest->first))));
  }
  for (std::size_t a = 0; a < input.size(); ++a) {
    if (!is_finite(input[a])) {
      platform::fatal(fmt::format(
          "Atom {} has a coordinate that is not finite {}; the result would not be a number", a + 1,
          point_text(input[a])));
    }
  }
  if (closest && closest->distance < CLOSER_THAN_ANY_BOND) {
    platform::fatal(
        fmt::format("Atoms {} and {} lie {} Å apart; no two atoms may lie closer than {} Å",
                    closest->first + 1, closest->second + 1,
                    beside_limit(closest->distance, CLOSER_THAN_ANY_BOND), CLOSER_THAN_ANY_BOND));
  }
}

// A gradient that is lost, named by the first atom whose own row is: not finite, or finite but
// too long to measure (finite lengths never overflow their sum short of some 1e154 rows). The
// input was checked before the descent, so no cause is claimed.
std::string lost_gradient(std::span<const Vec3> gradient, std::size_t atoms) {
  // Rows beyond the atoms have no atom to name.
  for (std::size_t a = 0; a < std::min(gradient.size(), atoms); ++a) {
    if (!std::isfinite(row_length(gradient[a]))) {
      return fmt::format("The gradient at atom {} is {}; the result would not be a number", a + 1,
                         is_finite(gradient[a]) ? "too large to measure" : "not finite");
    }
  }
  return "The gradient is not finite; the result would not be a number";
}

// A result with an atom far from where it started (or at a point that is not finite) is no
// result: the run stops rather than hand it on. Only where the atoms end counts; steps that a
// restart took back do not.
void expect_near_start(std::span<const Vec3> coordinates, std::span<const Vec3> input) {
  // The atom that moved furthest, the first of equals; NaN counts as furthest.
  std::size_t furthest = 0;
  double moved = 0.0;
  for (std::size_t a = 0; a < std::min(coordinates.size(), input.size()); ++a) {
    const double d = separation(coordinates[a], input[a]);
    if (d > moved || std::isnan(d)) {
      furthest = a;
      moved = d;
      if (std::isnan(d)) break;
    }
  }
  if (moved <= FURTHEST_MOVE) return;
  platform::fatal(
      fmt::format("Atom {} ended {} Å from where it started; no atom may move more than {} Å",
                  furthest + 1, beside_limit(moved, FURTHEST_MOVE), FURTHEST_MOVE));
}

}  // namespace

void SteepestDescent::run(Coordinates& coordinates, ff::ForceField& forcefield) {
  initial_coordinates = coordinates;
  expect_usable_input(initial_coordinates);
  energies.reserve(WATCHED_ENERGIES);
  while (iteration < max_iterations) {
    if (energies.size() < WATCHED_ENERGIES) {
      energies.push_back(forcefield.energy(coordinates));
    }
    // A NaN on either side compares false, so it never counts as a rise.
    if (energies.size() >= 2 && energies[energies.size() - 1] > energies[energies.size() - 2]) {
      step_size *= 0.5;
      energies.clear();
      coordinates = initial_coordinates;
    }

    std::span<const Vec3> gradient = forcefield.gradient(coordinates);
    double measure = gradient_measure(gradient);
    if (gradient_tolerance > measure) {
      VARNU_INFO(SD_TARGET, "Converged in {} steps", iteration);
      expect_near_start(coordinates, initial_coordinates);
      return;
    }
    // A measure that is not finite means a row that is not (or too large to measure): the steps
    // would carry it into the coordinates, and no restart brings them back, since a NaN energy
    // never counts as a rise. Without rows there is nothing to lose.
    if (!std::isfinite(measure) && !gradient.empty()) {
      platform::fatal(lost_gradient(gradient, coordinates.size()));
    }

    for (std::size_t i = 0; i < gradient.size(); ++i) {
      Vec3& row = platform::at(coordinates, i);
      for (std::size_t k = 0; k < 3; ++k) {
        row[k] = row[k] - step_size * gradient[i][k];
      }
    }
    ++iteration;
  }
  expect_near_start(coordinates, initial_coordinates);
}

void optimise(Molecule& molecule, ff::ForceField& forcefield) {
  SteepestDescent optimiser;
  optimiser.run(molecule.coordinates, forcefield);
}

}  // namespace varnu::opt
