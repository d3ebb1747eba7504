// Cost of the input check's closest-pair search at 100,000 atoms, however the atoms lie: spread at
// random, piled on one or two points, on a line, on a lattice (many equal distances), on a plane,
// and the generated water box. One descent step at that size is one UFF gradient (with an energy
// call on some steps), in forcefield_bench.cpp.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <random>
#include <string>

#include "coordinates.hpp"
#include "generated_molecules.hpp"

namespace {

using varnu::Coordinates;
using varnu::Vec3;

constexpr std::size_t ATOMS = 100'000;

// The points of a cubic lattice 1.5 Å apart, as many as asked for, row by row; on a plane, the
// coordinate `flat` (0, 1 or 2) is the same for all.
Coordinates lattice(std::size_t atoms, int flat = -1) {
  const double n = static_cast<double>(atoms);
  const auto side = static_cast<std::size_t>(std::ceil(flat >= 0 ? std::sqrt(n) : std::cbrt(n)));
  Coordinates out;
  for (std::size_t a = 0; a < atoms; ++a) {
    Vec3 p = {1.5 * static_cast<double>(a % side), 1.5 * static_cast<double>((a / side) % side),
              1.5 * static_cast<double>(a / (side * side))};
    if (flat >= 0) {
      p[2] = p[static_cast<std::size_t>(flat)];
      p[static_cast<std::size_t>(flat)] = 2.0;
    }
    out.push_back(p);
  }
  return out;
}

Coordinates arrangement(const std::string& name) {
  Coordinates out;
  std::mt19937_64 random(34);
  const double n = static_cast<double>(ATOMS);
  for (std::size_t a = 0; a < ATOMS; ++a) {
    const double t = 0.7 * static_cast<double>(a);
    if (name == "random") {
      // About one atom per cubic ångström, as in a liquid.
      std::uniform_real_distribution<double> side(0.0, std::cbrt(n));
      out.push_back({side(random), side(random), side(random)});
    } else if (name == "one_point") {
      out.push_back({1.25, -3.5, 2.0});
    } else if (name == "two_points") {
      out.push_back(a % 2 ? Vec3{1.25, -3.5, 2.0} : Vec3{0.0, 0.0, 0.0});
    } else if (name == "line_x") {
      out.push_back({t, 1.0, 1.0});
    } else if (name == "line_y") {
      out.push_back({1.0, t, 1.0});
    } else if (name == "line_z") {
      out.push_back({1.0, 1.0, t});
    } else if (name == "line_diagonal") {
      out.push_back({t, t, t});
    }
  }
  if (name == "lattice") out = lattice(ATOMS);
  if (name == "plane_x") out = lattice(ATOMS, 0);
  if (name == "plane_y") out = lattice(ATOMS, 1);
  if (name == "plane_z") out = lattice(ATOMS, 2);
  if (name == "water") out = varnu::bench::water_box(ATOMS).coordinates;
  return out;
}

void BM_ClosestPair(benchmark::State& state, const std::string& name) {
  const Coordinates points = arrangement(name);
  for (auto _ : state) {
    auto pair = varnu::closest_pair(points);
    benchmark::DoNotOptimize(pair);
  }
  state.counters["atoms"] = static_cast<double>(points.size());
}

const bool registered = [] {
  for (const char* name : {"random", "one_point", "two_points", "line_x", "line_y", "line_z",
                           "line_diagonal", "lattice", "plane_x", "plane_y", "plane_z", "water"}) {
    benchmark::RegisterBenchmark((std::string("ClosestPair/") + name + "/100000").c_str(),
                                 BM_ClosestPair, std::string(name))
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace
