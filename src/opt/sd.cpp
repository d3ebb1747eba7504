#include "opt/sd.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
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

struct Nearest {
  std::size_t atom;
  double distance;
};

// The atom nearest to `atom` (the lowest index of equals) if it lies closer than `within`, in one
// pass; none for a lone atom or when all others lie further off.
std::optional<Nearest> nearest_atom(std::span<const Vec3> coordinates, std::size_t atom,
                                    double within) {
  std::optional<Nearest> nearest;
  const Vec3& p = coordinates[atom];
  for (std::size_t b = 0; b < coordinates.size(); ++b) {
    const double bound = nearest ? nearest->distance : within;
    const Vec3& q = coordinates[b];
    const double dx = std::fabs(p[0] - q[0]), dy = std::fabs(p[1] - q[1]),
                 dz = std::fabs(p[2] - q[2]);
    // No component is longer than the distance, so most atoms are passed over on these alone, as
    // is a difference that overflows.
    if (b == atom || dx >= bound || dy >= bound || dz >= bound) continue;
    // hypot, so that the squares neither overflow nor underflow.
    const double distance = std::hypot(dx, dy, dz);
    if (distance < bound) nearest = Nearest{b, distance};
  }
  return nearest;
}

// The atom a lost gradient is blamed on, with its nearest atom in the input.
struct Blamed {
  std::size_t atom;
  std::optional<Nearest> nearest;
};

// A gradient lost at finite, distinct points comes of atoms nearly on one point. What is lost can
// spread over more atoms than the pair, and steps after the start the pair's huge step has thrown
// it far off, where the gradient is lost on every atom. So of the atoms whose row is lost (its
// length not finite; finite lengths never overflow their sum short of some 1e154 rows), the one
// nearest to another in the input is blamed, the lowest index of equals. Rows beyond the atoms
// have no one to blame.
std::optional<Blamed> blamed_atom(std::span<const Vec3> input, std::span<const Vec3> gradient) {
  std::optional<Blamed> blamed;
  for (std::size_t a = 0; a < std::min(gradient.size(), input.size()); ++a) {
    if (std::isfinite(row_length(gradient[a]))) continue;
    const double within = blamed && blamed->nearest ? blamed->nearest->distance
                                                    : std::numeric_limits<double>::infinity();
    const std::optional<Nearest> nearest = nearest_atom(input, a, within);
    if (!blamed || nearest) blamed = Blamed{a, nearest};
  }
  return blamed;
}

// Why the result is not a number, naming atoms as the user counts them in the file (from 1): two
// atoms on one point (which every term between them turns into 0/0), else an atom placed at a
// non-finite point, else the atoms nearly on one point in the input that the lost gradient is
// blamed on, with their distance there. Runs only once the run has failed.
std::string lost_result(std::span<const Vec3> coordinates, std::span<const Vec3> gradient,
                        std::span<const Vec3> input) {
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
  const bool rows_finite =
      std::all_of(gradient.begin(), gradient.end(), [](const Vec3& row) { return is_finite(row); });
  const std::string_view lost = rows_finite ? "too large to measure" : "not finite";
  const std::optional<Blamed> blamed = blamed_atom(input, gradient);
  if (!blamed) return "The gradient is not finite; the result would not be a number";
  if (!blamed->nearest) {
    return fmt::format("The gradient at atom {} is {}; the result would not be a number",
                       blamed->atom + 1, lost);
  }
  // The pair in the order of the file; the distance to four significant digits in the shorter of
  // the fixed and exponent forms, as printf's %g ("0.001", "1e-15").
  const std::size_t other = blamed->nearest->atom;
  return fmt::format("Atoms {} and {} lie {:.4g} Å apart; the gradient is {}",
                     std::min(blamed->atom, other) + 1, std::max(blamed->atom, other) + 1,
                     blamed->nearest->distance, lost);
}

// Coordinates that are not all finite are no result: the run stops rather than hand them on.
void expect_finite(std::span<const Vec3> coordinates) {
  for (const Vec3& row : coordinates) {
    if (!is_finite(row)) platform::fatal(lost_result(coordinates, {}, {}));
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
      platform::fatal(lost_result(coordinates, gradient, initial_coordinates));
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
