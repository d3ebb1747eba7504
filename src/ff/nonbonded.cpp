/*
 * Builds the pair loops once per instruction set and picks their width at run time. It implements
 * the Lennard-Jones and repulsion records on the shared formulas, so records and loops agree. Each
 * block evaluates either through the loops, on per-axis copies in its workspace, or term by term
 * where the spans lack rows. The Lennard-Jones block's constructor checks kinds and table before
 * any loop reads them unchecked, and it builds the columns when they fit.
 */
#include "ff/nonbonded.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "ff/vector_math.hpp"
#include "pairs.hpp"
#include "platform/fatal.hpp"
#include "platform/index.hpp"

// The loops and formulas once per instruction set, each copy in the namespace of its set and
// compiled for it by the fragments themselves: the baseline, two lanes on x86-64, where SSE2 is
// always there; and AVX2, called only where the processor has it.
#define VARNU_PAIR_TARGET baseline
#include "ff/pair_loops-inl.hpp"
#undef VARNU_PAIR_TARGET

#if defined(__x86_64__)
// This copy is compiled only on x86-64, and loops_of_width calls it only when widest_pair_loop
// reports AVX2.
#define VARNU_PAIR_TARGET avx2
#include "ff/pair_loops-inl.hpp"
#undef VARNU_PAIR_TARGET
#endif

namespace varnu::ff {

std::size_t widest_pair_loop() {
#if defined(__x86_64__)
  // The static local queries the processor only once. Later calls return the stored 4 or 2.
  static const std::size_t widest = __builtin_cpu_supports("avx2") ? 4 : 2;
  return widest;
#else
  return 1;
#endif
}

namespace baseline {
#if defined(__x86_64__)
using Widest = lanes::Lanes2;
#else
using Widest = double;
#endif
}  // namespace baseline

namespace {

// True exactly for a two-index list naming i and j in either order.
bool same_pair(const std::vector<Index>& atoms, Index i, Index j) {
  // Any length other than two is rejected before the two checked reads.
  if (atoms.size() != 2) return false;
  return Pair::eq(Pair{platform::at(atoms, 0), platform::at(atoms, 1)}, Pair{i, j});
}

// Copies the rows of the block's atoms, positions or gradient, into the workspace's arrays for
// the three axes.
void copy_to_axes(std::span<const Vec3> rows, std::vector<double>& x, std::vector<double>& y,
                  std::vector<double>& z) {
  // The loop runs over the workspace's size, the block's atom count, not over rows.size(). The
  // callers first check that the rows hold at least that many entries, and rows past it are
  // neither copied nor changed.
  for (std::size_t a = 0; a < x.size(); ++a) {
    x[a] = rows[a][0];
    y[a] = rows[a][1];
    z[a] = rows[a][2];
  }
}

void store_gradient(const PairWorkspace& w, std::span<Vec3> gradient) {
  // Overwrites the block's rows. Since gx, gy and gz were first filled from the gradient, what
  // earlier terms added is kept, so the block still only adds.
  for (std::size_t a = 0; a < w.gx.size(); ++a) gradient[a] = Vec3{w.gx[a], w.gy[a], w.gz[a]};
}

// The loops of each width for a block type, from the namespaces above.
template <class Block>
struct Loops {
  // The energy loop takes the running total and returns it with the block's energies added.
  double (*energy)(const Block&, const PairWorkspace&, double);
  void (*gradient)(const Block&, PairWorkspace&);
};

template <class Block>
Loops<Block> loops_of_width(std::size_t width) {
#if defined(__x86_64__)
  // Width 4 is used only when it is asked for and the processor has AVX2. So a request for 4
  // without AVX2 falls to the two-lane baseline, 3 gives two lanes, and 0 or 1 gives the scalar
  // loop.
  if (width >= 4 && widest_pair_loop() >= 4) {
    return {&avx2::energy_of<lanes::Lanes4>, &avx2::gradient_of<lanes::Lanes4>};
  }
#endif
  if (width >= 2)
    return {&baseline::energy_of<baseline::Widest>, &baseline::gradient_of<baseline::Widest>};
  return {&baseline::energy_of<double>, &baseline::gradient_of<double>};
}

}  // namespace

double integer_power(double base, std::int64_t exponent) {
  // Delegates to the baseline copy of the template formula.
  return baseline::integer_power(base, exponent);
}

bool LennardJones::same_atoms(std::vector<Index> atoms) const { return same_pair(atoms, i, j); }
double LennardJones::force_constant() const { return d; }

double LennardJones::energy(std::span<const Vec3> coordinates) const {
  const Vec3& p_i = platform::at(coordinates, i);
  const Vec3& p_j = platform::at(coordinates, j);
  return baseline::lennard_jones_energy(vec::norm(vec::sub(p_i, p_j)), x, d);
}

void LennardJones::add_gradient(std::span<const Vec3> coordinates, std::span<Vec3> gradient) const {
  const Vec3& p_i = platform::at(coordinates, i);
  const Vec3& p_j = platform::at(coordinates, j);
  // The gradient formula takes the squared distance and the ready-made powers of x, while the
  // energy formula takes the distance itself.
  const Vec3 u = vec::sub(p_i, p_j);
  vec::add_pair_gradient(
      gradient, i, j, p_i, p_j,
      baseline::lennard_jones_gradient(vec::dot(u, u), baseline::lennard_jones_powers(x), d));
}

bool Repulsion::same_atoms(std::vector<Index> atoms) const { return same_pair(atoms, i, j); }
double Repulsion::force_constant() const { return c; }

double Repulsion::energy(std::span<const Vec3> coordinates) const {
  const Vec3& p_i = platform::at(coordinates, i);
  const Vec3& p_j = platform::at(coordinates, j);
  return baseline::repulsion_energy(vec::norm(vec::sub(p_i, p_j)), c, n);
}

void Repulsion::add_gradient(std::span<const Vec3> coordinates, std::span<Vec3> gradient) const {
  const Vec3& p_i = platform::at(coordinates, i);
  const Vec3& p_j = platform::at(coordinates, j);
  const double r = vec::norm(vec::sub(p_i, p_j));
  // Repulsion's gradient formula takes the distance r, and add_pair_gradient spreads it to rows i
  // and j.
  vec::add_pair_gradient(gradient, i, j, p_i, p_j, baseline::repulsion_gradient(r, c, n));
}

template <class Block>
double PairBlock<Block>::energy_with(std::size_t width, std::span<const Vec3> coordinates,
                                     double total) const {
  const Block& block = static_cast<const Block&>(*this);
  // Coordinates without a row for every atom: each term reads through its own checked accessors,
  // so the run stops at the first term whose atom is missing.
  if (pairs_.atom_count() > coordinates.size()) {
    for (std::size_t position = 0; position < size(); ++position) {
      total = total + block.term(position).energy(coordinates);
    }
    return total;
  }
  copy_to_axes(coordinates, workspace_.x, workspace_.y, workspace_.z);
  return loops_of_width<Block>(width).energy(block, workspace_, total);
}

template <class Block>
void PairBlock<Block>::add_gradient_with(std::size_t width, std::span<const Vec3> coordinates,
                                         std::span<Vec3> gradient) const {
  const Block& block = static_cast<const Block&>(*this);
  const std::size_t atoms = pairs_.atom_count();
  if (atoms > coordinates.size() || atoms > gradient.size()) {
    for (std::size_t position = 0; position < size(); ++position) {
      block.term(position).add_gradient(coordinates, gradient);
    }
    return;
  }
  copy_to_axes(coordinates, workspace_.x, workspace_.y, workspace_.z);
  // The current gradient is copied in as well, so that the loops add to it.
  copy_to_axes(gradient, workspace_.gx, workspace_.gy, workspace_.gz);
  loops_of_width<Block>(width).gradient(block, workspace_);
  store_gradient(workspace_, gradient);
}

// These explicit instantiations provide the definitions that the extern templates declare.
template class PairBlock<LennardJonesBlock>;
template class PairBlock<RepulsionBlock>;

LennardJonesBlock::LennardJonesBlock(NonBondedPairs pairs, std::vector<std::uint32_t> kinds,
                                     std::size_t kind_count, std::vector<Parameters> table,
                                     std::size_t column_bytes)
    : PairBlock(std::move(pairs)),
      kinds_(std::move(kinds)),
      kind_count_(kind_count),
      table_(std::move(table)) {
  const std::size_t atoms = this->pairs().atom_count();
  // The loops read kinds and table entries unchecked: what they could read must be there.
  // (kind_count² itself may not fit a size_t.)
  if (kind_count_ != 0 && table_.size() / kind_count_ < kind_count_) {
    platform::fatal(
        fmt::format("Lennard-Jones block: the table for {} kinds has {} entries, not {} × {}",
                    kind_count_, table_.size(), kind_count_, kind_count_));
  }
  if (kinds_.size() < atoms) {
    // The first atom without a kind is the one at index kinds_.size(), hence that number twice in
    // the message.
    platform::fatal(fmt::format(
        "Lennard-Jones block: atom {} has no kind (kinds are given for {} of the {} atoms)",
        kinds_.size(), kinds_.size(), atoms));
  }
  for (std::size_t a = 0; a < atoms; ++a) {
    // With kind_count 0, any atom at all stops here.
    if (kinds_[a] >= kind_count_) {
      platform::fatal(
          fmt::format("Lennard-Jones block: atom {} is of kind {}, but there are {} kinds", a,
                      kinds_[a], kind_count_));
    }
  }
  // Each kind's column takes 32 bytes per atom.
  const std::size_t column = 4 * sizeof(double) * atoms;
  // Testing kind_count_ against the quotient avoids the product overflowing, and atoms == 0 avoids
  // dividing by zero. Example: at 200,000 atoms a column is 6,400,000 bytes, and 67,108,864 /
  // 6,400,000 gives 10, so ten kinds get columns and eleven leave columns_ empty.
  if (atoms == 0 || kind_count_ > column_bytes / column) return;
  columns_.resize(4 * kind_count_ * atoms);
  for (std::size_t k = 0; k < kind_count_; ++k) {
    double* column = columns_.data() + 4 * k * atoms;
    for (std::size_t j = 0; j < atoms; ++j) {
      // The entry for a first atom of kind k and a second atom j of its own kind. The powers are
      // computed once per kind and atom here, not during evaluation.
      const Parameters& p = table_[k * kind_count_ + kinds_[j]];
      const baseline::LennardJonesPowers<double> powers = baseline::lennard_jones_powers(p.x);
      column[j] = p.x;
      column[atoms + j] = p.d;
      column[2 * atoms + j] = powers.twelve_x6;
      column[3 * atoms + j] = powers.twelve_x12;
    }
  }
}

LennardJones LennardJonesBlock::term(std::size_t position) const {
  const Pair pair = pairs()[position];
  // Checked reads, unlike the loops, so a bad index stops the run here.
  const Parameters& p = platform::at(
      table_, platform::at(kinds_, pair.i) * kind_count_ + platform::at(kinds_, pair.j));
  return LennardJones(pair.i, pair.j, p.x, p.d);
}

Repulsion RepulsionBlock::term(std::size_t position) const {
  const Pair pair = pairs()[position];
  // Every pair gets the block's single c and n.
  return Repulsion(pair.i, pair.j, c_, n_);
}

}  // namespace varnu::ff
