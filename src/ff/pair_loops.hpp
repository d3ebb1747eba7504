// The loops of the pair-term blocks: every pair of a `NonBondedPairs` in its order, row by row of
// first atoms, the atoms of each run between bonded partners taken a vector at a time.
//
// No include guard: nonbonded.cpp includes this file once for the baseline instruction set and
// once for AVX2, each time in a namespace of its own, so that every function of the loops (and the
// formulas they inline) is compiled for the set that its namespace is chosen for.
//
// Results are those of each term's own functions, term after term, bit for bit: every lane does
// the term's operations in order; the energy is summed term by term; the row of the first atom is
// held in registers and receives its additions one after another in order; each second atom's row
// receives one addition per row of first atoms, and those rows come in order.

// A block's parameters as the loops take them: `row(i)` once per first atom, then the energy or
// gradient factor G of the pairs (i, j...) from their |u|².

// The parameters of the Lennard-Jones block: a table row per first atom, an entry per second.
struct LennardJonesSource {
  const LennardJonesBlock::Parameters* table;
  const std::uint32_t* kinds;
  std::size_t kind_count;

  using Row = const LennardJonesBlock::Parameters*;
  [[gnu::always_inline]] Row row(Index i) const { return table + kinds[i] * kind_count; }

  template <class V>
  [[gnu::always_inline]] void load(Row row, Index j, V& x, V& d) const {
    if constexpr (lanes::width<V> == 1) {
      x = row[kinds[j]].x;
      d = row[kinds[j]].d;
    } else {
      for (std::size_t k = 0; k < lanes::width<V>; ++k) {
        x[k] = row[kinds[j + k]].x;
        d[k] = row[kinds[j + k]].d;
      }
    }
  }

  template <class V>
  [[gnu::always_inline]] V energy(Row row, Index j, V s) const {
    V x, d;
    load(row, j, x, d);
    return lennard_jones_energy(lanes::sqrt(s), x, d);
  }

  template <class V>
  [[gnu::always_inline]] V gradient(Row row, Index j, V s) const {
    V x, d;
    load(row, j, x, d);
    return lennard_jones_gradient(s, x, d);
  }
};

// The parameters of the repulsion block, one c and n for all. `Fixed`, when not 0, is n known
// at compile time, so that the integer powers unroll.
template <std::int64_t Fixed>
struct RepulsionSource {
  double c;
  std::int64_t n;

  struct Row {};
  [[gnu::always_inline]] Row row(Index) const { return {}; }
  [[gnu::always_inline]] std::int64_t exponent() const { return Fixed != 0 ? Fixed : n; }

  template <class V>
  [[gnu::always_inline]] V energy(Row, Index, V s) const {
    return repulsion_energy(lanes::sqrt(s), splat<V>(c), exponent());
  }

  template <class V>
  [[gnu::always_inline]] V gradient(Row, Index, V s) const {
    return repulsion_gradient(lanes::sqrt(s), splat<V>(c), exponent());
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
// bonded partners, as many of each run as whole vectors of V hold, then the rest one by one.
// `visit` starts and ends each row and evaluates `run<W>(from, end)`, returning the first atom
// left.
template <class V, class Visit>
[[gnu::always_inline]] inline void walk_rows(const NonBondedPairs& pairs, Visit& visit) {
  for (Index i = 1; i < pairs.atom_count(); ++i) {
    visit.begin_row(i);
    const std::span<const Index> partners = pairs.partners_below(i);
    Index from = 0;
    for (std::size_t p = 0; p <= partners.size(); ++p) {
      const Index end = p < partners.size() ? partners[p] : i;
      const Index rest = visit.template run<V>(from, end);
      if constexpr (lanes::width < V >> 1) visit.template run<double>(rest, end);
      from = end + 1;
    }
    visit.end_row(i);
  }
}

// The energies of the pairs, added to `total` one after another.
template <class Source>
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
template <class Source>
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

template <class V, class Source>
[[gnu::always_inline]] inline double energy_rows(const NonBondedPairs& pairs, const Source& source,
                                                 const PairWorkspace& w, double total) {
  EnergySum<Source> sum{source, w, total};
  walk_rows<V>(pairs, sum);
  return sum.total;
}

template <class V, class Source>
[[gnu::always_inline]] inline void gradient_rows(const NonBondedPairs& pairs, const Source& source,
                                                 PairWorkspace& w) {
  GradientSum<Source> sum{source, w};
  walk_rows<V>(pairs, sum);
}

// The entry points for the number type V: a block's energy, added to `total`, and its gradient,
// added to the workspace's rows.
template <class V>
double energy_of(const LennardJonesBlock& block, const PairWorkspace& w, double total) {
  const LennardJonesSource source{block.table().data(), block.kinds().data(), block.kind_count()};
  return energy_rows<V>(block.pairs(), source, w, total);
}

template <class V>
void gradient_of(const LennardJonesBlock& block, PairWorkspace& w) {
  const LennardJonesSource source{block.table().data(), block.kinds().data(), block.kind_count()};
  gradient_rows<V>(block.pairs(), source, w);
}

template <class V>
double energy_of(const RepulsionBlock& block, const PairWorkspace& w, double total) {
  if (block.n() == 2)
    return energy_rows<V>(block.pairs(), RepulsionSource<2>{block.c(), 2}, w, total);
  return energy_rows<V>(block.pairs(), RepulsionSource<0>{block.c(), block.n()}, w, total);
}

template <class V>
void gradient_of(const RepulsionBlock& block, PairWorkspace& w) {
  if (block.n() == 2) {
    gradient_rows<V>(block.pairs(), RepulsionSource<2>{block.c(), 2}, w);
  } else {
    gradient_rows<V>(block.pairs(), RepulsionSource<0>{block.c(), block.n()}, w);
  }
}
