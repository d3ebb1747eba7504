// Fragment, included once per instruction set (no include guard): the loops of the pair-term
// blocks. They take every pair of a `NonBondedPairs` in its order, row by row of first atoms, the
// second atoms of each run between bonded partners a vector at a time.
//
// nonbonded.cpp alone includes it, with VARNU_PAIR_TARGET defined as the set to compile for,
// `baseline` or `avx2`; the loops, and the formulas they inline, go into the namespace of that
// name and are compiled for that set. The region that compiles them so opens after the includes
// and closes at the end of each fragment (the macros in lanes.hpp), so the copies may come in any
// order. The headers included below have include guards: whichever inclusion comes first reads
// them, outside any region, and later ones add nothing. pair_formulas-inl.hpp is a fragment like
// this one, read again at every inclusion on purpose: each set gets its own copy of the formulas.
//
// Results are those of each term's own functions, term after term, bit for bit: every lane does
// the term's operations in order; the energy is summed term by term; the row of the first atom is
// held in registers and receives its additions one after another in order; each second atom's row
// receives one addition per row of first atoms, and those rows come in order. That holds only
// without contraction into fused multiply-adds; see pair_formulas-inl.hpp.

#if !defined(VARNU_PAIR_TARGET)
#error "define VARNU_PAIR_TARGET (baseline or avx2) before including pair_loops-inl.hpp"
#endif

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

#if !VARNU_PAIR_JOIN(VARNU_PAIR_KNOWN_, VARNU_PAIR_TARGET)
#error "VARNU_PAIR_TARGET must be baseline or avx2 (avx2 on x86-64 only)"
#endif

#include "ff/pair_formulas-inl.hpp"

VARNU_PAIR_BEFORE_NAMESPACE()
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

// What `walk_row` calls: `begin_row(i)` and `end_row(i)` around each row of first atoms, and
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

// The pairs of first atom i, as the runs of second atoms between its bonded partners: as much of
// each run as whole vectors of V hold, then the rest one by one.
template <class V, RowVisitor Visit>
[[gnu::always_inline]] inline void walk_row(const NonBondedPairs& pairs, Index i, Visit& visit) {
  visit.begin_row(i);
  const std::span<const Index> partners = pairs.partners_below(i);
  Index from = 0;
  for (std::size_t p = 0; p <= partners.size(); ++p) {
    const Index end = p < partners.size() ? partners[p] : i;
    const Index rest = visit.template run<V>(from, end);
    if constexpr (1 < lanes::width<V>) visit.template run<double>(rest, end);
    from = end + 1;
  }
  visit.end_row(i);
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

// held += (x_k, y_k, z_k) for each lane k in order. With four lanes the three axes are first
// turned into one vector per lane, so that each addition is one vector addition whose lanes do
// the additions of the three axes.
template <class V>
[[gnu::always_inline]] inline void add_in_lane_order(Vec3& held, V x, V y, V z) {
  if constexpr (lanes::width<V> == 4) {
    const V zero{};
    const V xy_even = __builtin_shufflevector(x, y, 0, 4, 2, 6);
    const V xy_odd = __builtin_shufflevector(x, y, 1, 5, 3, 7);
    const V z_even = __builtin_shufflevector(z, zero, 0, 4, 2, 6);
    const V z_odd = __builtin_shufflevector(z, zero, 1, 5, 3, 7);
    V h{held[0], held[1], held[2], 0.0};
    h = h + __builtin_shufflevector(xy_even, z_even, 0, 1, 4, 5);
    h = h + __builtin_shufflevector(xy_odd, z_odd, 0, 1, 4, 5);
    h = h + __builtin_shufflevector(xy_even, z_even, 2, 3, 6, 7);
    h = h + __builtin_shufflevector(xy_odd, z_odd, 2, 3, 6, 7);
    held = Vec3{h[0], h[1], h[2]};
  } else {
    for (std::size_t k = 0; k < lanes::width<V>; ++k) {
      held[0] = held[0] + lane(x, k);
      held[1] = held[1] + lane(y, k);
      held[2] = held[2] + lane(z, k);
    }
  }
}

// The gradients of the pairs: the row of first atom i, held while its pairs are added, += G u;
// the row of second atom j += G (p_j − p_i), taken afresh (its zeros may differ in sign from
// those of −u).
//
// `two_rows` takes first atoms a and b = a + 1 together over their second atoms j < a: the two
// held rows are independent chains of additions, so one proceeds while the other waits, and row j
// takes the addition of a, then that of b, as it would pair after pair. Where only one of the two
// pairs with j, that one goes alone. Then row a is stored, and the pair (b, a) adds to it. A last
// row left over goes alone through `walk_row`.
template <PairSource Source>
struct GradientSum {
  const Source& source;
  PairWorkspace& w;

  struct First {
    typename Source::Row row;
    Vec3 p;
    Vec3 held;
  };
  First alone{};

  [[gnu::always_inline]] First begin(Index i) const {
    return {source.row(i), Vec3{w.x[i], w.y[i], w.z[i]}, Vec3{w.gx[i], w.gy[i], w.gz[i]}};
  }
  [[gnu::always_inline]] void end(Index i, const First& f) {
    w.gx[i] = f.held[0];
    w.gy[i] = f.held[1];
    w.gz[i] = f.held[2];
  }

  // G of the pairs (f, j...); f's held row += G u.
  template <class V>
  [[gnu::always_inline]] V take(First& f, Index j) const {
    const Separations<V> u(w, f.p, j);
    const V g = source.template gradient<V>(f.row, j, u.s);
    add_in_lane_order(f.held, u.x * g, u.y * g, u.z * g);
    return g;
  }

  // The pairs of each first atom with the second atoms from j, a vector of V of them: the first
  // atoms' held rows, then the second atoms' rows, which take the first atoms' additions in turn.
  template <class V, class... Firsts>
  [[gnu::always_inline]] void add(Index j, Firsts&... firsts) {
    const V g[] = {take<V>(firsts, j)...};
    add_to_rows<V>(w.gx.data() + j, w.x.data() + j, g, firsts.p[0]...);
    add_to_rows<V>(w.gy.data() + j, w.y.data() + j, g, firsts.p[1]...);
    add_to_rows<V>(w.gz.data() + j, w.z.data() + j, g, firsts.p[2]...);
  }

  // rows += (p_j − p_f) g_f along one axis, for each first atom f in turn.
  template <class V, class... P>
  [[gnu::always_inline]] static void add_to_rows(double* rows, const double* p_j, const V* g,
                                                 P... p_f) {
    V r = load_lanes<V>(rows);
    std::size_t n = 0;
    ((r = r + (load_lanes<V>(p_j) - p_f) * g[n++]), ...);
    store_lanes(rows, r);
  }

  // One first atom alone, for `walk_row`.
  [[gnu::always_inline]] void begin_row(Index i) { alone = begin(i); }
  [[gnu::always_inline]] void end_row(Index i) { end(i, alone); }
  template <class V>
  [[gnu::always_inline]] Index run(Index j, Index end) {
    for (; j + lanes::width<V> <= end; j += lanes::width<V>) add<V>(j, alone);
    return j;
  }

  // It merges the partners of a and of b into one walk over the gaps, and takes what is left of
  // b's as a or nothing: it relies on each atom's partners below it being strictly ascending,
  // without repeats, as `NonBondedPairs` keeps them; else it would add some pairs twice, or
  // pairs that are bonded.
  template <class V>
  [[gnu::always_inline]] void two_rows(const NonBondedPairs& pairs, Index a) {
    const Index b = a + 1;
    First fa = begin(a);
    First fb = begin(b);
    const std::span<const Index> partners_a = pairs.partners_below(a);
    const std::span<const Index> partners_b = pairs.partners_below(b);
    std::size_t na = 0;
    std::size_t nb = 0;
    Index from = 0;
    for (;;) {
      // The next second atom bonded to a, or to b, or else a itself.
      const Index gap_a = na < partners_a.size() ? partners_a[na] : a;
      const Index gap_b = nb < partners_b.size() ? partners_b[nb] : a;
      const Index gap = std::min(gap_a, gap_b);
      Index j = from;
      for (; j + lanes::width<V> <= gap; j += lanes::width<V>) add<V>(j, fa, fb);
      for (; j < gap; ++j) add<double>(j, fa, fb);
      if (gap == a) break;
      if (gap_a != gap) add<double>(gap, fa);
      if (gap_b != gap) add<double>(gap, fb);
      na += gap_a == gap ? 1 : 0;
      nb += gap_b == gap ? 1 : 0;
      from = gap + 1;
    }
    end(a, fa);
    // b's partners are all below b: what is left of them is a, or nothing.
    if (nb == partners_b.size()) add<double>(a, fb);
    end(b, fb);
  }
};

template <class V, PairSource Source>
[[gnu::always_inline]] inline double energy_rows(const NonBondedPairs& pairs, const Source& source,
                                                 const PairWorkspace& w, double total) {
  EnergySum<Source> sum{source, w, total};
  for (Index i = 1; i < pairs.atom_count(); ++i) walk_row<V>(pairs, i, sum);
  return sum.total;
}

template <class V, PairSource Source>
[[gnu::always_inline]] inline void gradient_rows(const NonBondedPairs& pairs, const Source& source,
                                                 PairWorkspace& w) {
  GradientSum<Source> sum{source, w};
  Index i = 1;
  for (; i + 1 < pairs.atom_count(); i += 2) sum.template two_rows<V>(pairs, i);
  if (i < pairs.atom_count()) walk_row<V>(pairs, i, sum);
}

// The Lennard-Jones block's parameters: from its columns where it has them, else from its table.
[[gnu::always_inline]] inline ColumnSource column_source(const LennardJonesBlock& block) {
  return {block.columns().data(), block.kinds().data(), block.pairs().atom_count()};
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
VARNU_PAIR_AFTER_NAMESPACE()
