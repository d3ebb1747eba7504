#include "opt/sd.hpp"

#include <cmath>

#include "molecule.hpp"
#include "platform/index.hpp"
#include "platform/log.hpp"

namespace varnu::opt {

namespace {

constexpr std::size_t WATCHED_ENERGIES = 5;

// The square root of the mean Euclidean row length (not an RMS); NaN for no rows.
double gradient_measure(std::span<const Vec3> gradient) {
  double sum = 0.0;
  for (const Vec3& row : gradient) {
    sum += std::sqrt(row[0] * row[0] + row[1] * row[1] + row[2] * row[2]);
  }
  return std::sqrt(sum / static_cast<double>(gradient.size()));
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
      return;
    }

    for (std::size_t i = 0; i < gradient.size(); ++i) {
      Vec3& row = platform::at(coordinates, i);
      for (std::size_t k = 0; k < 3; ++k) {
        row[k] = row[k] - step_size * gradient[i][k];
      }
    }
    ++iteration;
  }
}

void optimise(Molecule& molecule, ff::ForceField& forcefield) {
  SteepestDescent optimiser;
  optimiser.run(molecule.coordinates, forcefield);
}

}  // namespace varnu::opt
