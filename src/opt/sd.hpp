#pragma once
// Steepest descent on the Cartesian coordinates with a fixed step, halved on every restart.

#include <cstdint>
#include <string_view>
#include <vector>

#include "coordinates.hpp"
#include "ff/forcefield.hpp"

namespace varnu {
struct Molecule;
}

namespace varnu::opt {

inline constexpr std::string_view SD_TARGET = "varnu::opt::sd";

struct SteepestDescent {
  // Energies since the start or the last restart; the watch ends once five are stored.
  std::vector<double> energies;
  // Where every restart returns to.
  Coordinates initial_coordinates;
  double step_size = 0.0001;
  // Steps taken over all restarts.
  std::uint64_t iteration = 0;
  std::uint64_t max_iterations = 500;
  double gradient_tolerance = 0.1;

  // Moves `coordinates` in place until the gradient measure falls below the tolerance or the
  // iteration limit is reached. Stops the program before the first step when two atoms lie on one
  // point or closer than 0.5 Å, or an atom at a point that is not finite; then as soon as the
  // measure is not finite, and at the end when an atom lies more than 100 Å from where it started
  // or at a point that is not finite: such a result is lost.
  void run(Coordinates& coordinates, ff::ForceField& forcefield);
};

// Optimises the molecule's coordinates in place with a fresh optimiser.
void optimise(Molecule& molecule, ff::ForceField& forcefield);

}  // namespace varnu::opt
