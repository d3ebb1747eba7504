// Fragment, included once per instruction set (no include guard): the loops of the pair-term
// blocks. They take every pair of a `NonBondedPairs` in its order, row by row of first atoms, the
// second atoms of each run between bonded partners a vector at a time.
//
// nonbonded.cpp alone includes it: once with VARNU_PAIR_TARGET defined as `baseline`, and once as
// `avx2` inside a region that compiles every function for AVX2, so that the loops and the formulas
// they inline carry the instruction set of their namespace. The headers named below are read at
// the first, baseline inclusion; at the second they add nothing.
//
// Results are those of each term's own functions, term after term, bit for bit: every lane does
// the term's operations in order; the energy is summed term by term; the row of the first atom is
// held in registers and receives its additions one after another in order; each second atom's row
// receives one addition per row of first atoms, and those rows come in order.

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>

#include "coordinates.hpp"
#include "ff/lanes.hpp"
#include "ff/nonbonded.hpp"
#include "pairs.hpp"
#include "platform/index.hpp"

#include "ff/pair_formulas-inl.hpp"

namespace varnu::ff::VARNU_PAIR_TARGET {

// A block's parameters as the loops take them: `row(i)` once per first atom i, then for the
// second atoms from j, a vector of V at a time, the energy or the gradient factor G = (dE/dr) / r
// of the pairs from their |u|².
template <class S>
concept PairSource = requires(const S& source, typename S::Row row, Index i, double s) {
  { source.row(i) } -> std::same_as<typename S::Row>;
  { source.template energy<double>(row, i, s) } -> std::same_as<double>;
  { source.template gradient<double>(row, i, s) } -> std::same_as<double>;
};

// What `walk_rows` calls: `begin_row(i)` and `end_row(i)` around each row of first atoms, and
// `run<V>(from, end)` for each run, which takes the pairs (i, from...) below `end` as many
// vectors of V at a time as fit and returns the first second atom it left.
template <class R>
concept RowVisitor = requires(R& visit, Index i) {
  visit.begin_row(i);
  visit.end_row(i);
  { visit.template run<double>(i, i) } -> std::same_as<Index>;
};

// From the block's columns: the row of a first atom is the column of its kind, which holds for
// every second atom x, d, 12x⁶ and 12x¹², each `stride` after the one before; they load as whole
// vectors, as positions do.
struct ColumnSource {
  const double* columns;
  const std::uint32_t* kinds;
  std::size_t stride;

  using Row = const double*;
  [[gnu::always_inline]] Row row(Index i) const { return columns + 4 * kinds[i] * stride; }

  template <class V>
  [[gnu::always_inline]] V energy(Row row, Index j, V s) const {
    return lennard_jones_energy(lanes::sqrt(s), load_lanes<V>(row + j),
                                load_lanes<V>(row + stride + j));
  }

  template <class V>
  [[gnu::always_inline]] V gradient(Row row, Index j, V s) const {
    const LennardJonesPowers<V> x{load_lanes<V>(row + 2 * stride + j),
                                  load_lanes<V>(row + 3 * stride + j)};
    return lennard_jones_gradient(s, x, load_lanes<V>(row + stride + j));
  }
};

// From the table of kind pairs: the row of a first atom is the table row of its kind, and each
// lane takes its entry through the second atom's kind.
struct TableSource {
  const LennardJonesBlock::Parameters* table;
  const std::uint32_t* kinds;
  std::size_t kind_count;

  using Row = const LennardJonesBlock::Parameters*;
  [[gnu::always_inline]] Row row(Index i) const { return table + kinds[i] * kind_count; }

  template <class V>
  [[gnu::always_inline]] V x(Row row, Index j) const {
    return lanes_from<V>([&](std::size_t k) { return row[kinds[j + k]].x; });
  }
  template <class V>
  [[gnu::always_inline]] V d(Row row, Index j) const {
    return lanes_from<V>([&](std::size_t k) { return row[kinds[j + k]].d; });
  }

  template <class V>
  [[gnu::always_inline]] V energy(Row row, Index j, V s) const {
    return lennard_jones_energy(lanes::sqrt(s), x<V>(row, j), d<V>(row, j));
  }

  template <class V>
  [[gnu::always_inline]] V gradient(Row row, Index j, V s) const {
    return lennard_jones_gradient(s, lennard_jones_powers(x<V>(row, j)), d<V>(row, j));
  }
};

// The repulsion exponent, fixed when the loops are compiled so that the integer powers unroll,
// or taken from the block.
template <std::int64_t N>
struct FixedExponent {
  static constexpr std::int64_t value() { return N; }
};

struct AnyExponent {
  std::int64_t n;
  std::int64_t value() const { return n; }
};

// The parameters of the repulsion block: one c and n for all pairs.
template <class Exponent>
struct RepulsionSource {
  double c;
  Exponent n;

  struct Row {};
  [[gnu::always_inline]] Row row(Index) const { return {}; }

  template <class V>
  [[gnu::always_inline]] V energy(Row, Index, V s) const {
    return repulsion_energy(lanes::sqrt(s), splat<V>(c), n.value());
  }

  template <class V>
  [[gnu::always_inline]] V gradient(Row, Index, V s) const {
    return repulsion_gradient(lanes::sqrt(s), splat<V>(c), n.value());
  }
};

// The separation u = p_i − p_j of the first atom from the second atoms at j, and
// |u|² = (u_x² + u_y²) + u_z², summed as `vec::dot` sums it.
template <class V>
struct Separations {
  V x, y, z, s;

  [[gnu::always_inline]] Separations(const PairWorkspace& w, const Vec3& p_i, Index j)
      : x(p_i[0] - load_lanes<V>(w.x.data() + j)),
        y(p_i[1] - load_lanes<V>(w.y.data() + j)),
        z(p_i[2] - load_lanes<V>(w.z.data() + j)),
        s((x * x + y * y) + z * z) {}
};

// Walks the pairs row by row of first atoms i, each row as the runs of second atoms between its
// bonded partners: as much of each run as whole vectors of V hold, then the rest one by one.
template <class V, RowVisitor Visit>
[[gnu::always_inline]] inline void walk_rows(const NonBondedPairs& pairs, Visit& visit) {
  for (Index i = 1; i < pairs.atom_count(); ++i) {
    visit.begin_row(i);
    const std::span<const Index> partners = pairs.partners_below(i);
    Index from = 0;
    for (std::size_t p = 0; p <= partners.size(); ++p) {
      const Index end = p < partners.size() ? partners[p] : i;
      if constexpr (lanes::width < V >> 1) {
        const Index aligned =
            std::min(end, (from + lanes::width<V> - 1) / lanes::width<V> * lanes::width<V>);
        if (from < aligned) from = visit.template run<double>(from, aligned);
      }
      const Index rest = visit.template run<V>(from, end);
      if constexpr (lanes::width < V >> 1) {
        visit.template run<double>(rest, end);
      }
      from = end + 1;
    }
    visit.end_row(i);
  }
}

// The energies of the pairs, added to `total` one after another.
template <PairSource Source>
struct EnergySum {
  const Source& source;
  const PairWorkspace& w;
  double total;
  typename Source::Row row{};
  Vec3 p_i{};

  [[gnu::always_inline]] void begin_row(Index i) {
    row = source.row(i);
    p_i = Vec3{w.x[i], w.y[i], w.z[i]};
  }
  [[gnu::always_inline]] void end_row(Index) {}

  template <class V>
  [[gnu::always_inline]] Index run(Index j, Index end) {
    for (; j + lanes::width<V> <= end; j += lanes::width<V>) {
      const Separations<V> u(w, p_i, j);
      const V e = source.template energy<V>(row, j, u.s);
      for (std::size_t k = 0; k < lanes::width<V>; ++k) total = total + lane(e, k);
    }
    return j;
  }
};

// The gradients of the pairs: row i, held while its pairs are added, += G u; then row j +=
// G (p_j − p_i), taken afresh (its zeros may differ in sign from those of −u).
template <PairSource Source>
struct GradientSum {
  const Source& source;
  PairWorkspace& w;
  typename Source::Row row{};
  Vec3 p_i{};
  Vec3 held{};

  [[gnu::always_inline]] void begin_row(Index i) {
    row = source.row(i);
    p_i = Vec3{w.x[i], w.y[i], w.z[i]};
    held = Vec3{w.gx[i], w.gy[i], w.gz[i]};
  }
  [[gnu::always_inline]] void end_row(Index i) {
    w.gx[i] = held[0];
    w.gy[i] = held[1];
    w.gz[i] = held[2];
  }

  template <class V>
  [[gnu::always_inline]] Index run(Index j, Index end) {
    for (; j + lanes::width<V> <= end; j += lanes::width<V>) {
      const Separations<V> u(w, p_i, j);
      const V g = source.template gradient<V>(row, j, u.s);
      const V gx = u.x * g;
      const V gy = u.y * g;
      const V gz = u.z * g;
      for (std::size_t k = 0; k < lanes::width<V>; ++k) {
        held[0] = held[0] + lane(gx, k);
        held[1] = held[1] + lane(gy, k);
        held[2] = held[2] + lane(gz, k);
      }
      add_to_rows<V>(w.gx.data() + j, w.x.data() + j, p_i[0], g);
      add_to_rows<V>(w.gy.data() + j, w.y.data() + j, p_i[1], g);
      add_to_rows<V>(w.gz.data() + j, w.z.data() + j, p_i[2], g);
    }
    return j;
  }

  // rows += (p_j − p_i) g along one axis.
  template <class V>
  [[gnu::always_inline]] static void add_to_rows(double* rows, const double* p_j, double p_i, V g) {
    store_lanes(rows, load_lanes<V>(rows) + (load_lanes<V>(p_j) - p_i) * g);
  }
};

template <class V, PairSource Source>
[[gnu::always_inline]] inline double energy_rows(const NonBondedPairs& pairs, const Source& source,
                                                 const PairWorkspace& w, double total) {
  EnergySum<Source> sum{source, w, total};
  walk_rows<V>(pairs, sum);
  return sum.total;
}

template <class V, PairSource Source>
[[gnu::always_inline]] inline void gradient_rows(const NonBondedPairs& pairs, const Source& source,
                                                 PairWorkspace& w) {
  GradientSum<Source> sum{source, w};
  walk_rows<V>(pairs, sum);
}

// The Lennard-Jones block's parameters: from its columns where it has them, else from its table.
[[gnu::always_inline]] inline ColumnSource column_source(const LennardJonesBlock& block) {
  return {block.columns().data(), block.kinds().data(), block.column_stride()};
}

[[gnu::always_inline]] inline TableSource table_source(const LennardJonesBlock& block) {
  return {block.table().data(), block.kinds().data(), block.kind_count()};
}

// The entry points for the number type V: a block's energy, added to `total`, and its gradient,
// added to the workspace's rows.
template <class V>
double energy_of(const LennardJonesBlock& block, const PairWorkspace& w, double total) {
  return block.has_columns() ? energy_rows<V>(block.pairs(), column_source(block), w, total)
                             : energy_rows<V>(block.pairs(), table_source(block), w, total);
}

template <class V>
void gradient_of(const LennardJonesBlock& block, PairWorkspace& w) {
  if (block.has_columns()) {
    gradient_rows<V>(block.pairs(), column_source(block), w);
  } else {
    gradient_rows<V>(block.pairs(), table_source(block), w);
  }
}

template <class V>
double energy_of(const RepulsionBlock& block, const PairWorkspace& w, double total) {
  return block.n() == 2
             ? energy_rows<V>(block.pairs(), RepulsionSource<FixedExponent<2>>{block.c(), {}}, w,
                              total)
             : energy_rows<V>(block.pairs(), RepulsionSource<AnyExponent>{block.c(), {block.n()}},
                              w, total);
}

template <class V>
void gradient_of(const RepulsionBlock& block, PairWorkspace& w) {
  if (block.n() == 2) {
    gradient_rows<V>(block.pairs(), RepulsionSource<FixedExponent<2>>{block.c(), {}}, w);
  } else {
    gradient_rows<V>(block.pairs(), RepulsionSource<AnyExponent>{block.c(), {block.n()}}, w);
  }
}

}  // namespace varnu::ff::VARNU_PAIR_TARGET
