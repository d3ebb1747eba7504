// Cost of perceiving a molecule from its xyz file, next to the least any perception must do:
// one distance per unordered atom pair.

#include <benchmark/benchmark.h>

#include <string>

#include "coordinates.hpp"
#include "generated_molecules.hpp"
#include "molecule.hpp"
#include "pairs.hpp"

namespace {

void BM_PairDistances(benchmark::State& state) {
  const auto atoms = static_cast<std::size_t>(state.range(0));
  const varnu::Coordinates coordinates = varnu::bench::water_box(atoms).coordinates;
  for (auto _ : state) {
    double sum = 0.0;
    for (varnu::Index a = 0; a < atoms; ++a) {
      for (varnu::Index b = a + 1; b < atoms; ++b) sum += varnu::distance(a, b, coordinates);
    }
    benchmark::DoNotOptimize(sum);
  }
}

void BM_FromXyzFile(benchmark::State& state) {
  const std::string& path =
      varnu::bench::xyz_file(varnu::bench::Shape::Water, static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    varnu::Molecule molecule = varnu::Molecule::from_xyz_file(path);
    benchmark::DoNotOptimize(molecule.non_bonded_pairs.size());
  }
}

BENCHMARK(BM_PairDistances)->Arg(1000)->Arg(3000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FromXyzFile)->Arg(1000)->Arg(3000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
