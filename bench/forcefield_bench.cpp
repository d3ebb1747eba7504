// Cost of building the two force fields and of one energy and one gradient call, per term, on a
// water box and on a long alkane chain; and the least that a 12-6 gradient over every atom pair
// costs on this machine when nothing is streamed per pair (the floor kernels).

#include <benchmark/benchmark.h>

#include <fmt/format.h>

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
    kept =
        std::make_unique<Molecule>(Molecule::from_xyz_file(varnu::bench::xyz_file(shape, atoms)));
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
  state.counters["per_term"] =
      benchmark::Counter(static_cast<double>(terms), benchmark::Counter::kIsIterationInvariantRate |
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

// The floor kernels: the least that a 12-6 gradient over every atom pair costs here when nothing
// is streamed per pair. Positions and gradient rows lie in one array per axis (in cache up to
// some thousands of atoms); every pair (i, j < i) is taken, with no bonded gaps, and one a and b
// for all (a = 12 d x⁶, b = 12 d x¹², from the first two atoms' UFF types), four pairs at a time
// in AVX2 lanes with the two divisions of the term's formula g = a / r⁸ − b / r¹⁴. `ordered`
// adds to the first atom's row one pair after another, as any result equal bit for bit to the
// term-by-term walk must (a chain of dependent additions); without it the row's additions are
// summed lane by lane and reduced once per row, which no bit-exact loop may do.
using V = double __attribute__((vector_size(32)));

[[gnu::target("avx2"), gnu::always_inline]] inline V load(const double* p) {
  V v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}

struct FloorKernel {
  std::vector<double> x, y, z, gx, gy, gz;
  double a = 0.0;
  double b = 0.0;

  FloorKernel(const UffForceField& forcefield, const varnu::Coordinates& coordinates) {
    for (const Vec3& p : coordinates) {
      x.push_back(p[0]);
      y.push_back(p[1]);
      z.push_back(p[2]);
    }
    gx.assign(x.size(), 0.0);
    gy = gx;
    gz = gx;
    const auto& t_i = forcefield.atom_types.at(0);
    const auto& t_j = forcefield.atom_types.at(1);
    const double xx = std::sqrt(t_i.r1 * t_j.r1);
    const double d = std::sqrt(t_i.d1 * t_j.d1);
    const double x6 = xx * xx * xx * xx * xx * xx;
    a = 12.0 * d * x6;
    b = 12.0 * d * x6 * x6;
  }

  std::size_t pairs() const { return x.size() * (x.size() - 1) / 2; }

  template <bool Ordered>
  [[gnu::target("avx2")]] void run() {
    std::fill(gx.begin(), gx.end(), 0.0);
    std::fill(gy.begin(), gy.end(), 0.0);
    std::fill(gz.begin(), gz.end(), 0.0);
    const V va = {a, a, a, a};
    const V vb = {b, b, b, b};
    for (std::size_t i = 1; i < x.size(); ++i) {
      double hx = gx[i], hy = gy[i], hz = gz[i];
      V sx{}, sy{}, sz{};
      std::size_t j = 0;
      for (; j + 4 <= i; j += 4) {
        const V ux = x[i] - load(&x[j]);
        const V uy = y[i] - load(&y[j]);
        const V uz = z[i] - load(&z[j]);
        const V s = (ux * ux + uy * uy) + uz * uz;
        const V s2 = s * s;
        const V s4 = s2 * s2;
        const V g = va / s4 - vb / (s4 * s2 * s);
        const V cx = ux * g, cy = uy * g, cz = uz * g;
        if constexpr (Ordered) {
          for (int k = 0; k < 4; ++k) {
            hx += cx[k];
            hy += cy[k];
            hz += cz[k];
          }
        } else {
          sx += cx;
          sy += cy;
          sz += cz;
        }
        V rx = load(&gx[j]) - cx, ry = load(&gy[j]) - cy, rz = load(&gz[j]) - cz;
        __builtin_memcpy(&gx[j], &rx, sizeof rx);
        __builtin_memcpy(&gy[j], &ry, sizeof ry);
        __builtin_memcpy(&gz[j], &rz, sizeof rz);
      }
      for (; j < i; ++j) {
        const double ux = x[i] - x[j], uy = y[i] - y[j], uz = z[i] - z[j];
        const double s = (ux * ux + uy * uy) + uz * uz;
        const double s4 = s * s * s * s;
        const double g = a / s4 - b / (s4 * s * s * s);
        hx += ux * g;
        hy += uy * g;
        hz += uz * g;
        gx[j] -= ux * g;
        gy[j] -= uy * g;
        gz[j] -= uz * g;
      }
      gx[i] = hx + ((sx[0] + sx[1]) + (sx[2] + sx[3]));
      gy[i] = hy + ((sy[0] + sy[1]) + (sy[2] + sy[3]));
      gz[i] = hz + ((sz[0] + sz[1]) + (sz[2] + sz[3]));
    }
  }
};

template <bool Ordered>
void BM_FloorKernel(benchmark::State& state, Shape shape, std::size_t atoms) {
  if (!__builtin_cpu_supports("avx2")) {
    state.SkipWithError("the floor kernels need AVX2");
    return;
  }
  const Molecule& molecule = molecule_for(shape, atoms);
  FloorKernel kernel(forcefield_for<UffForceField>(shape, atoms), molecule.coordinates);
  for (auto _ : state) {
    kernel.run<Ordered>();
    benchmark::DoNotOptimize(kernel.gx.data());
    benchmark::ClobberMemory();
  }
  report(state, molecule.atomic_numbers.size(), kernel.pairs());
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
        return benchmark::RegisterBenchmark(
                   fmt::format("{}/{}/{}", what, shape_name, atoms).c_str(), function, shape, atoms)
            ->Unit(benchmark::kMillisecond);
      };
      add("UffForceFieldNew", BM_New<UffForceField>);
      add("UffGradient", BM_Gradient<UffForceField>);
      add("UffEnergy", BM_Energy<UffForceField>);
      if (atoms >= 1000) {
        add("FloorKernel", BM_FloorKernel<true>);
        add("FloorKernelUnordered", BM_FloorKernel<false>);
      }
      add("RbForceFieldNew", BM_New<RbForceField>);
      add("RbGradient", BM_Gradient<RbForceField>);
      add("RbEnergy", BM_Energy<RbForceField>);
      if (atoms == 1000) add("Run", BM_Run)->Iterations(3);
    }
  }
  // One descent step at 100,000 atoms, beside the input check's search (closest_pair_bench.cpp):
  // a gradient there takes seconds, and the molecule and the field are built once for both.
  for (const char* what : {"UffForceFieldNew", "UffGradient", "UffEnergy"}) {
    const auto function = what[3] == 'F'   ? BM_New<UffForceField>
                          : what[3] == 'G' ? BM_Gradient<UffForceField>
                                           : BM_Energy<UffForceField>;
    benchmark::RegisterBenchmark(fmt::format("{}/water/100000", what).c_str(), function,
                                 Shape::Water, std::size_t{100'000})
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
  }
  return true;
}();

}  // namespace
