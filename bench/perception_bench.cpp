// Cost of perceiving a molecule from its xyz file, next to the least any perception must do:
// one distance per unordered atom pair.

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "coordinates.hpp"
#include "molecule.hpp"
#include "pairs.hpp"

namespace {

// A cubic box of water molecules 3.1 Å apart, cut to `atoms` atoms.
varnu::Coordinates water_box(std::size_t atoms) {
  const std::size_t molecules = (atoms + 2) / 3;
  const auto side = static_cast<std::size_t>(std::ceil(std::cbrt(static_cast<double>(molecules))));
  varnu::Coordinates out;
  for (std::size_t m = 0; m < molecules; ++m) {
    const double x = 3.1 * static_cast<double>(m % side);
    const double y = 3.1 * static_cast<double>((m / side) % side);
    const double z = 3.1 * static_cast<double>(m / (side * side));
    out.push_back({x, y, z});
    out.push_back({x + 0.96, y, z});
    out.push_back({x - 0.24, y + 0.93, z});
  }
  out.resize(atoms);
  return out;
}

// The xyz file of a water box, written once per size into a temporary directory.
const std::string& water_file(std::size_t atoms) {
  static std::map<std::size_t, std::string> files;
  auto found = files.find(atoms);
  if (found != files.end()) return found->second;
  static const std::filesystem::path dir = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "varnu-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    return std::filesystem::path(pattern);
  }();
  const std::string path = (dir / fmt::format("water-{}.xyz", atoms)).string();
  std::ofstream out(path);
  const varnu::Coordinates coordinates = water_box(atoms);
  out << atoms << "\nwater box\n";
  for (std::size_t i = 0; i < atoms; ++i) {
    const auto& p = coordinates[i];
    out << fmt::format("{} {} {} {}\n", i % 3 == 0 ? "O" : "H", p[0], p[1], p[2]);
  }
  return files.emplace(atoms, path).first->second;
}

void BM_PairDistances(benchmark::State& state) {
  const auto atoms = static_cast<std::size_t>(state.range(0));
  const varnu::Coordinates coordinates = water_box(atoms);
  for (auto _ : state) {
    double sum = 0.0;
    for (varnu::Index a = 0; a < atoms; ++a) {
      for (varnu::Index b = a + 1; b < atoms; ++b) sum += varnu::distance(a, b, coordinates);
    }
    benchmark::DoNotOptimize(sum);
  }
}

// The floor under any perception that keeps the non-bonded pair list: allocate and fill a list of
// n(n - 1)/2 pairs (at 10,000 atoms about 800 MB, mostly the kernel's cost of faulting it in).
void BM_PairListFill(benchmark::State& state) {
  const auto atoms = static_cast<varnu::Index>(state.range(0));
  for (auto _ : state) {
    std::vector<varnu::Pair> pairs;
    pairs.reserve(atoms * (atoms - 1) / 2);
    for (varnu::Index a = 0; a < atoms; ++a) {
      for (varnu::Index b = 0; b < a; ++b) pairs.push_back(varnu::Pair{a, b});
    }
    benchmark::DoNotOptimize(pairs.data());
  }
}

void BM_FromXyzFile(benchmark::State& state) {
  const std::string& path = water_file(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    varnu::Molecule molecule = varnu::Molecule::from_xyz_file(path);
    benchmark::DoNotOptimize(molecule.non_bonded_pairs.data());
  }
}

BENCHMARK(BM_PairDistances)->Arg(1000)->Arg(3000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PairListFill)->Arg(1000)->Arg(3000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FromXyzFile)->Arg(1000)->Arg(3000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
