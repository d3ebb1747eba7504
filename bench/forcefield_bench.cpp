// Cost of building the two force fields and of one energy and one gradient call, per term, on a
// water box and on a long alkane chain; and the cost of a UFF gradient next to the least that a
// 12-6 gradient over every atom pair must cost on this machine (the limit kernel).

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "coordinates.hpp"
#include "ff/rb/core.hpp"
#include "ff/uff/core.hpp"
#include "generated_molecules.hpp"
#include "io/xyz.hpp"
#include "molecule.hpp"
#include "opt/sd.hpp"

namespace {

using varnu::Index;
using varnu::Molecule;
using varnu::Vec3;
using varnu::bench::Shape;
using varnu::ff::rb::RbForceField;
using varnu::ff::uff::UffForceField;

// The benchmarks of one shape and size run one after another, so one molecule and one force field
// are kept at a time; at 3,000 atoms a UFF field holds about 4.5 million terms.
const Molecule& molecule_for(Shape shape, std::size_t atoms) {
  static std::tuple<Shape, std::size_t> key{};
  static std::unique_ptr<Molecule> kept;
  if (!kept || key != std::tuple{shape, atoms}) {
    kept.reset();
    kept = std::make_unique<Molecule>(
        Molecule::from_xyz_file(varnu::bench::xyz_file(shape, atoms)));
    key = {shape, atoms};
  }
  return *kept;
}

template <class ForceField>
ForceField& forcefield_for(Shape shape, std::size_t atoms) {
  static std::tuple<Shape, std::size_t> key{};
  static std::unique_ptr<ForceField> kept;
  if (!kept || key != std::tuple{shape, atoms}) {
    kept.reset();
    kept = std::make_unique<ForceField>(molecule_for(shape, atoms));
    key = {shape, atoms};
  }
  return *kept;
}

void report(benchmark::State& state, std::size_t atoms, std::size_t terms) {
  state.counters["atoms"] = static_cast<double>(atoms);
  state.counters["terms"] = static_cast<double>(terms);
  // Shown as time per term.
  state.counters["per_term"] = benchmark::Counter(
      static_cast<double>(terms), benchmark::Counter::kIsIterationInvariantRate |
                                      benchmark::Counter::kInvert);
}

template <class ForceField>
void BM_New(benchmark::State& state, Shape shape, std::size_t atoms) {
  const Molecule& molecule = molecule_for(shape, atoms);
  std::size_t terms = 0;
  for (auto _ : state) {
    ForceField forcefield(molecule);
    terms = forcefield.terms.size();
    benchmark::DoNotOptimize(&forcefield);
  }
  report(state, molecule.atomic_numbers.size(), terms);
}

template <class ForceField>
void BM_Gradient(benchmark::State& state, Shape shape, std::size_t atoms) {
  const Molecule& molecule = molecule_for(shape, atoms);
  ForceField& forcefield = forcefield_for<ForceField>(shape, atoms);
  for (auto _ : state) {
    auto gradient = forcefield.gradient(molecule.coordinates);
    benchmark::DoNotOptimize(gradient.data());
    benchmark::ClobberMemory();
  }
  report(state, molecule.atomic_numbers.size(), forcefield.terms.size());
}

template <class ForceField>
void BM_Energy(benchmark::State& state, Shape shape, std::size_t atoms) {
  const Molecule& molecule = molecule_for(shape, atoms);
  ForceField& forcefield = forcefield_for<ForceField>(shape, atoms);
  for (auto _ : state) {
    double energy = forcefield.energy(molecule.coordinates);
    benchmark::DoNotOptimize(energy);
  }
  report(state, molecule.atomic_numbers.size(), forcefield.terms.size());
}

// The limit kernel: the 12-6 gradient of every atom pair as one loop over flat arrays, with the
// pair parameters folded in ahead (a = 12 d x⁶, b = 12 d x¹², from the UFF types of the two atoms)
// and compact 32-bit indices. It keeps the two divisions per pair of the term's formula
// g = a / r⁸ − b / r¹⁴ and takes the pairs in the same order (higher index first).
struct LimitKernel {
  std::vector<std::uint32_t> first;
  std::vector<std::uint32_t> second;
  std::vector<double> a;
  std::vector<double> b;
  std::vector<double> positions;  // x, y, z of each atom
  std::vector<double> gradient;

  LimitKernel(const UffForceField& forcefield, const varnu::Coordinates& coordinates) {
    const std::size_t atoms = coordinates.size();
    for (const Vec3& p : coordinates) positions.insert(positions.end(), p.begin(), p.end());
    gradient.assign(positions.size(), 0.0);
    const std::size_t pairs = atoms * (atoms - 1) / 2;
    first.reserve(pairs);
    second.reserve(pairs);
    a.reserve(pairs);
    b.reserve(pairs);
    for (std::size_t i = 0; i < atoms; ++i) {
      for (std::size_t j = 0; j < i; ++j) {
        const auto& t_i = forcefield.atom_types[i];
        const auto& t_j = forcefield.atom_types[j];
        const double x = std::sqrt(t_i.r1 * t_j.r1);
        const double d = std::sqrt(t_i.d1 * t_j.d1);
        const double x6 = x * x * x * x * x * x;
        first.push_back(static_cast<std::uint32_t>(i));
        second.push_back(static_cast<std::uint32_t>(j));
        a.push_back(12.0 * d * x6);
        b.push_back(12.0 * d * x6 * x6);
      }
    }
  }

  std::size_t pairs() const { return first.size(); }

  void run() {
    const std::size_t count = first.size();
    const std::uint32_t* __restrict fi = first.data();
    const std::uint32_t* __restrict fj = second.data();
    const double* __restrict pa = a.data();
    const double* __restrict pb = b.data();
    const double* __restrict x = positions.data();
    double* __restrict g = gradient.data();
    std::fill(gradient.begin(), gradient.end(), 0.0);
    for (std::size_t p = 0; p < count; ++p) {
      const std::size_t i = 3 * std::size_t{fi[p]};
      const std::size_t j = 3 * std::size_t{fj[p]};
      const double dx = x[i] - x[j];
      const double dy = x[i + 1] - x[j + 1];
      const double dz = x[i + 2] - x[j + 2];
      const double s = dx * dx + dy * dy + dz * dz;
      const double s2 = s * s;
      const double s4 = s2 * s2;
      const double f = pa[p] / s4 - pb[p] / (s4 * s2 * s);
      g[i] += f * dx;
      g[i + 1] += f * dy;
      g[i + 2] += f * dz;
      g[j] -= f * dx;
      g[j + 1] -= f * dy;
      g[j + 2] -= f * dz;
    }
  }
};

void BM_LimitKernel(benchmark::State& state, Shape shape, std::size_t atoms) {
  const Molecule& molecule = molecule_for(shape, atoms);
  LimitKernel kernel(forcefield_for<UffForceField>(shape, atoms), molecule.coordinates);
  for (auto _ : state) {
    kernel.run();
    benchmark::DoNotOptimize(kernel.gradient.data());
    benchmark::ClobberMemory();
  }
  report(state, molecule.atomic_numbers.size(), kernel.pairs());
}

// One UFF gradient call and one pass of the limit kernel, alternating in the same run so that
// both see the same machine state; the time shown is that of the UFF call, and `ratio` is the
// UFF time over the kernel time.
void BM_UffGradientOverLimit(benchmark::State& state, Shape shape, std::size_t atoms) {
  using Clock = std::chrono::steady_clock;
  const Molecule& molecule = molecule_for(shape, atoms);
  UffForceField& forcefield = forcefield_for<UffForceField>(shape, atoms);
  LimitKernel kernel(forcefield, molecule.coordinates);
  double uff_seconds = 0.0;
  double kernel_seconds = 0.0;
  for (auto _ : state) {
    const auto start = Clock::now();
    auto gradient = forcefield.gradient(molecule.coordinates);
    benchmark::DoNotOptimize(gradient.data());
    benchmark::ClobberMemory();
    const auto middle = Clock::now();
    kernel.run();
    benchmark::DoNotOptimize(kernel.gradient.data());
    benchmark::ClobberMemory();
    const auto end = Clock::now();
    const double uff = std::chrono::duration<double>(middle - start).count();
    uff_seconds += uff;
    kernel_seconds += std::chrono::duration<double>(end - middle).count();
    state.SetIterationTime(uff);
  }
  report(state, molecule.atomic_numbers.size(), forcefield.terms.size());
  state.counters["ratio"] = uff_seconds / kernel_seconds;
  state.counters["limit_per_pair"] = benchmark::Counter(
      static_cast<double>(kernel.pairs()) * static_cast<double>(state.iterations()) /
          kernel_seconds,
      benchmark::Counter::kInvert);
}

// The whole run of the program on a generated file, but for the command line: read and perceive
// the molecule, build the Universal Force Field, optimise, write the result.
void BM_Run(benchmark::State& state, Shape shape, std::size_t atoms) {
  const std::string& path = varnu::bench::xyz_file(shape, atoms);
  const std::string out = (varnu::bench::bench_dir() / "opt.xyz").string();
  for (auto _ : state) {
    Molecule molecule = Molecule::from_xyz_file(path);
    {
      UffForceField forcefield(molecule);
      varnu::opt::optimise(molecule, forcefield);
    }
    varnu::io::write_xyz(out, molecule);
  }
  state.counters["atoms"] = static_cast<double>(atoms);
}

// Registered shape by shape and size by size, so that each molecule and force field is built once.
const bool registered = [] {
  for (const Shape shape : {Shape::Water, Shape::Alkane}) {
    const char* shape_name = shape == Shape::Water ? "water" : "alkane";
    for (const std::size_t atoms : {100, 1000, 3000}) {
      const auto add = [&](const char* what, auto function) {
        return benchmark::RegisterBenchmark(fmt::format("{}/{}/{}", what, shape_name, atoms).c_str(),
                                            function, shape, atoms)
            ->Unit(benchmark::kMillisecond);
      };
      add("UffForceFieldNew", BM_New<UffForceField>);
      add("UffGradient", BM_Gradient<UffForceField>);
      add("UffEnergy", BM_Energy<UffForceField>);
      if (atoms >= 1000) {
        add("LimitKernel", BM_LimitKernel);
        add("UffGradientOverLimit", BM_UffGradientOverLimit)->UseManualTime();
      }
      add("RbForceFieldNew", BM_New<RbForceField>);
      add("RbGradient", BM_Gradient<RbForceField>);
      add("RbEnergy", BM_Energy<RbForceField>);
      if (atoms == 1000) add("Run", BM_Run)->Iterations(3);
    }
  }
  return true;
}();

}  // namespace
