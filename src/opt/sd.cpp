#include "opt/sd.hpp"

#include <cmath>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "molecule.hpp"
#include "platform/fatal.hpp"
#include "platform/index.hpp"
#include "platform/log.hpp"

namespace varnu::opt {

namespace {

constexpr std::size_t WATCHED_ENERGIES = 5;

// The square root of the mean Euclidean row length (not an RMS); NaN for no rows.
double row_length(const Vec3& row) {
  return std::sqrt(row[0] * row[0] + row[1] * row[1] + row[2] * row[2]);
}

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

// Why the result is not a number, naming atoms as the user counts them in the file (from 1): two
// atoms on one point (which every term between them turns into 0/0), else an atom placed at a
// non-finite point, else the first atom whose gradient is lost. Runs only once the run has failed.
std::string lost_result(std::span<const Vec3> coordinates, std::span<const Vec3> gradient) {
  if (const auto pair = first_coincident_pair(coordinates)) {
    return fmt::format("Atoms {} and {} lie on the same point {}; the result would not be a number",
                       pair->first + 1, pair->second + 1,
                       point_text(platform::at(coordinates, pair->first)));
  }
  for (std::size_t a = 0; a < coordinates.size(); ++a) {
    if (!is_finite(coordinates[a])) {
      return fmt::format(
          "Atom {} has a coordinate that is not finite {}; the result would not be a number", a + 1,
          point_text(coordinates[a]));
    }
  }
  constexpr std::string_view CAUSE =
      "the input has a non-finite coordinate or a degenerate arrangement";
  for (std::size_t a = 0; a < gradient.size(); ++a) {
    if (!is_finite(gradient[a])) {
      return fmt::format("The gradient at atom {} is not finite; {}", a + 1, CAUSE);
    }
  }
  for (std::size_t a = 0; a < gradient.size(); ++a) {
    if (!std::isfinite(row_length(gradient[a]))) {
      return fmt::format("The gradient at atom {} is too large to measure; {}", a + 1, CAUSE);
    }
  }
  return fmt::format("The gradient is not finite; {}", CAUSE);
}

// Coordinates that are not all finite are no result: the run stops rather than hand them on.
void expect_finite(std::span<const Vec3> coordinates) {
  for (const Vec3& row : coordinates) {
    if (!is_finite(row)) platform::fatal(lost_result(coordinates, {}));
  }
}

}  // namespace

void SteepestDescent::run(Coordinates& coordinates, ff::ForceField& forcefield) {
  initial_coordinates = coordinates;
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
      expect_finite(coordinates);
      return;
    }
    // A measure that is not finite means a row that is not (or too large to measure): the steps
    // would carry it into the coordinates, and no restart brings them back, since a NaN energy
    // never counts as a rise. Without rows there is nothing to lose.
    if (!std::isfinite(measure) && !gradient.empty()) {
      platform::fatal(lost_result(coordinates, gradient));
    }

    for (std::size_t i = 0; i < gradient.size(); ++i) {
      Vec3& row = platform::at(coordinates, i);
      for (std::size_t k = 0; k < 3; ++k) {
        row[k] = row[k] - step_size * gradient[i][k];
      }
    }
    ++iteration;
  }
  expect_finite(coordinates);
}

void optimise(Molecule& molecule, ff::ForceField& forcefield) {
  SteepestDescent optimiser;
  optimiser.run(molecule.coordinates, forcefield);
}

}  // namespace varnu::opt
