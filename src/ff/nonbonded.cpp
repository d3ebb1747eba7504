#include "ff/nonbonded.hpp"

#include <algorithm>
#include <cstdint>
#include <span>
#include <utility>

#include "pairs.hpp"
#include "platform/index.hpp"

namespace varnu::ff {

namespace {

// True exactly for a two-index list naming i and j in either order.
bool same_pair(const std::vector<Index>& atoms, Index i, Index j) {
  if (atoms.size() != 2) return false;
  return Pair::eq(Pair{platform::at(atoms, 0), platform::at(atoms, 1)}, Pair{i, j});
}

}  // namespace

bool LennardJones::same_atoms(std::vector<Index> atoms) const { return same_pair(atoms, i, j); }
double LennardJones::force_constant() const { return d; }

bool Repulsion::same_atoms(std::vector<Index> atoms) const { return same_pair(atoms, i, j); }
double Repulsion::force_constant() const { return c; }

// The loops for the baseline instruction set: two lanes on x86-64, where SSE2 is always there.
namespace baseline {
#include "ff/pair_loops.hpp"
#if defined(__x86_64__)
using Widest = lanes::Lanes2;
#else
using Widest = double;
#endif
}  // namespace baseline

// The loops again, every function compiled for AVX2, with their own copy of the formulas; called
// only where the processor has AVX2.
#if defined(__x86_64__)
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
namespace avx2 {
#include "ff/pair_formulas.hpp"
#include "ff/pair_loops.hpp"
}  // namespace avx2
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif

std::size_t widest_pair_loop() {
#if defined(__x86_64__)
  static const std::size_t widest = __builtin_cpu_supports("avx2") ? 4 : 2;
  return widest;
#else
  return 1;
#endif
}

namespace {

// Copies the block's atoms into the workspace, one array per axis.
void load_positions(PairWorkspace& w, std::span<const Vec3> coordinates) {
  for (std::size_t a = 0; a < w.x.size(); ++a) {
    w.x[a] = coordinates[a][0];
    w.y[a] = coordinates[a][1];
    w.z[a] = coordinates[a][2];
  }
}

void load_gradient(PairWorkspace& w, std::span<const Vec3> gradient) {
  for (std::size_t a = 0; a < w.gx.size(); ++a) {
    w.gx[a] = gradient[a][0];
    w.gy[a] = gradient[a][1];
    w.gz[a] = gradient[a][2];
  }
}

void store_gradient(const PairWorkspace& w, std::span<Vec3> gradient) {
  for (std::size_t a = 0; a < w.gx.size(); ++a) gradient[a] = Vec3{w.gx[a], w.gy[a], w.gz[a]};
}

// Where the coordinates or the gradient lack a row for some atom of the block, each term runs
// through its own checked functions, so the run stops at the same term with the same message as
// a walk over the terms would.
template <class Block>
double checked_energy(const Block& block, std::span<const Vec3> coordinates, double total) {
  for (std::size_t position = 0; position < block.size(); ++position) {
    total = total + block.term(position).energy(coordinates);
  }
  return total;
}

template <class Block>
void checked_gradient(const Block& block, std::span<const Vec3> coordinates,
                      std::span<Vec3> gradient) {
  for (std::size_t position = 0; position < block.size(); ++position) {
    block.term(position).add_gradient(coordinates, gradient);
  }
}

// Runs the loops of the given width over a block whose rows are all present.
template <class Block, class Energy1, class Energy2, class Energy4>
double energy_by_width(std::size_t width, const Block& block, PairWorkspace& w,
                       std::span<const Vec3> coordinates, double total, Energy1 one, Energy2 two,
                       Energy4 four) {
  if (block.pairs().atom_count() > coordinates.size()) {
    return checked_energy(block, coordinates, total);
  }
  load_positions(w, coordinates);
  if (width >= 4 && widest_pair_loop() >= 4) return four(block, w, total);
  if (width >= 2) return two(block, w, total);
  return one(block, w, total);
}

template <class Block, class Gradient1, class Gradient2, class Gradient4>
void gradient_by_width(std::size_t width, const Block& block, PairWorkspace& w,
                       std::span<const Vec3> coordinates, std::span<Vec3> gradient, Gradient1 one,
                       Gradient2 two, Gradient4 four) {
  const std::size_t atoms = block.pairs().atom_count();
  if (atoms > coordinates.size() || atoms > gradient.size()) {
    checked_gradient(block, coordinates, gradient);
    return;
  }
  load_positions(w, coordinates);
  load_gradient(w, gradient);
  if (width >= 4 && widest_pair_loop() >= 4) {
    four(block, w);
  } else if (width >= 2) {
    two(block, w);
  } else {
    one(block, w);
  }
  store_gradient(w, gradient);
}

#if defined(__x86_64__)
#define VARNU_AVX2_OR(baseline_loop, avx2_loop) avx2_loop
#else
#define VARNU_AVX2_OR(baseline_loop, avx2_loop) baseline_loop
#endif

}  // namespace

LennardJonesBlock::LennardJonesBlock(NonBondedPairs pairs, std::vector<std::uint32_t> kinds,
                                     std::size_t kind_count, std::vector<Parameters> table)
    : pairs_(std::move(pairs)),
      kinds_(std::move(kinds)),
      kind_count_(kind_count),
      table_(std::move(table)),
      workspace_(pairs_.atom_count()) {}

LennardJones LennardJonesBlock::term(std::size_t position) const {
  const Pair pair = pairs_[position];
  const Parameters& p =
      platform::at(table_, platform::at(kinds_, pair.i) * kind_count_ + platform::at(kinds_, pair.j));
  return LennardJones(pair.i, pair.j, p.x, p.d);
}

double LennardJonesBlock::energy(std::span<const Vec3> coordinates, double total) const {
  return energy_with(widest_pair_loop(), coordinates, total);
}

void LennardJonesBlock::add_gradient(std::span<const Vec3> coordinates,
                                     std::span<Vec3> gradient) const {
  add_gradient_with(widest_pair_loop(), coordinates, gradient);
}

double LennardJonesBlock::energy_with(std::size_t width, std::span<const Vec3> coordinates,
                                      double total) const {
  return energy_by_width(width, *this, workspace_, coordinates, total,
                         &baseline::lennard_jones_energy_rows<double>,
                         &baseline::lennard_jones_energy_rows<baseline::Widest>,
                         VARNU_AVX2_OR(&baseline::lennard_jones_energy_rows<baseline::Widest>,
                                       &avx2::lennard_jones_energy_rows<lanes::Lanes4>));
}

void LennardJonesBlock::add_gradient_with(std::size_t width, std::span<const Vec3> coordinates,
                                          std::span<Vec3> gradient) const {
  gradient_by_width(width, *this, workspace_, coordinates, gradient,
                    &baseline::lennard_jones_gradient_rows<double>,
                    &baseline::lennard_jones_gradient_rows<baseline::Widest>,
                    VARNU_AVX2_OR(&baseline::lennard_jones_gradient_rows<baseline::Widest>,
                                  &avx2::lennard_jones_gradient_rows<lanes::Lanes4>));
}

RepulsionBlock::RepulsionBlock(NonBondedPairs pairs, double c, std::int32_t n)
    : pairs_(std::move(pairs)), c_(c), n_(n), workspace_(pairs_.atom_count()) {}

Repulsion RepulsionBlock::term(std::size_t position) const {
  const Pair pair = pairs_[position];
  return Repulsion(pair.i, pair.j, c_, n_);
}

double RepulsionBlock::energy(std::span<const Vec3> coordinates, double total) const {
  return energy_with(widest_pair_loop(), coordinates, total);
}

void RepulsionBlock::add_gradient(std::span<const Vec3> coordinates,
                                  std::span<Vec3> gradient) const {
  add_gradient_with(widest_pair_loop(), coordinates, gradient);
}

double RepulsionBlock::energy_with(std::size_t width, std::span<const Vec3> coordinates,
                                   double total) const {
  return energy_by_width(width, *this, workspace_, coordinates, total,
                         &baseline::repulsion_energy_rows<double>,
                         &baseline::repulsion_energy_rows<baseline::Widest>,
                         VARNU_AVX2_OR(&baseline::repulsion_energy_rows<baseline::Widest>,
                                       &avx2::repulsion_energy_rows<lanes::Lanes4>));
}

void RepulsionBlock::add_gradient_with(std::size_t width, std::span<const Vec3> coordinates,
                                       std::span<Vec3> gradient) const {
  gradient_by_width(width, *this, workspace_, coordinates, gradient,
                    &baseline::repulsion_gradient_rows<double>,
                    &baseline::repulsion_gradient_rows<baseline::Widest>,
                    VARNU_AVX2_OR(&baseline::repulsion_gradient_rows<baseline::Widest>,
                                  &avx2::repulsion_gradient_rows<lanes::Lanes4>));
}

}  // namespace varnu::ff
