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

// The energies of the pairs (i, j) for j from `j` up to `end`, as many as whole vectors hold,
// added to `total` in order; returns the first j left.
template <class V, class Source>
[[gnu::always_inline]] inline Index energy_run(const Source& source, typename Source::Row row,
                                               const PairWorkspace& w, const Vec3& p_i, Index j,
                                               Index end, double& total) {
  for (; j + lanes::width<V> <= end; j += lanes::width<V>) {
    const Separations<V> u(w, p_i, j);
    const V e = source.template energy<V>(row, j, u.s);
    for (std::size_t k = 0; k < lanes::width<V>; ++k) total = total + lane(e, k);
  }
  return j;
}

template <class V, class Source>
[[gnu::always_inline]] inline double energy_rows(const NonBondedPairs& pairs,
                                                 const Source& source, const PairWorkspace& w,
                                                 double total) {
  for (Index i = 1; i < pairs.atom_count(); ++i) {
    const typename Source::Row row = source.row(i);
    const Vec3 p_i{w.x[i], w.y[i], w.z[i]};
    const std::span<const Index> partners = pairs.partners_below(i);
    Index from = 0;
    for (std::size_t p = 0; p <= partners.size(); ++p) {
      const Index end = p < partners.size() ? partners[p] : i;
      const Index rest = energy_run<V>(source, row, w, p_i, from, end, total);
      if constexpr (lanes::width<V> > 1) energy_run<double>(source, row, w, p_i, rest, end, total);
      from = end + 1;
    }
  }
  return total;
}

// The first atom's row as it is held while its pairs are added.
struct HeldRow {
  double x, y, z;
};

// The gradients of the pairs (i, j) for j from `j` up to `end`, as many as whole vectors hold:
// row i (held) += G u, then row j += G (p_j − p_i), taken afresh (its zeros may differ in sign
// from those of −u). Returns the first j left.
template <class V, class Source>
[[gnu::always_inline]] inline Index gradient_run(const Source& source, typename Source::Row row,
                                                 PairWorkspace& w, const Vec3& p_i, Index j,
                                                 Index end, HeldRow& held) {
  for (; j + lanes::width<V> <= end; j += lanes::width<V>) {
    const Separations<V> u(w, p_i, j);
    const V g = source.template gradient<V>(row, j, u.s);
    const V gx = u.x * g;
    const V gy = u.y * g;
    const V gz = u.z * g;
    for (std::size_t k = 0; k < lanes::width<V>; ++k) {
      held.x = held.x + lane(gx, k);
      held.y = held.y + lane(gy, k);
      held.z = held.z + lane(gz, k);
    }
    double* rx = w.gx.data() + j;
    double* ry = w.gy.data() + j;
    double* rz = w.gz.data() + j;
    store_lanes(rx, load_lanes<V>(rx) + (load_lanes<V>(w.x.data() + j) - p_i[0]) * g);
    store_lanes(ry, load_lanes<V>(ry) + (load_lanes<V>(w.y.data() + j) - p_i[1]) * g);
    store_lanes(rz, load_lanes<V>(rz) + (load_lanes<V>(w.z.data() + j) - p_i[2]) * g);
  }
  return j;
}

template <class V, class Source>
[[gnu::always_inline]] inline void gradient_rows(const NonBondedPairs& pairs, const Source& source,
                                                 PairWorkspace& w) {
  for (Index i = 1; i < pairs.atom_count(); ++i) {
    const typename Source::Row row = source.row(i);
    const Vec3 p_i{w.x[i], w.y[i], w.z[i]};
    HeldRow held{w.gx[i], w.gy[i], w.gz[i]};
    const std::span<const Index> partners = pairs.partners_below(i);
    Index from = 0;
    for (std::size_t p = 0; p <= partners.size(); ++p) {
      const Index end = p < partners.size() ? partners[p] : i;
      const Index rest = gradient_run<V>(source, row, w, p_i, from, end, held);
      if constexpr (lanes::width<V> > 1) gradient_run<double>(source, row, w, p_i, rest, end, held);
      from = end + 1;
    }
    w.gx[i] = held.x;
    w.gy[i] = held.y;
    w.gz[i] = held.z;
  }
}

// The entry points, one per block and direction, for the number type V.
template <class V>
double lennard_jones_energy_rows(const LennardJonesBlock& block, const PairWorkspace& w,
                                 double total) {
  const LennardJonesSource source{block.table().data(), block.kinds().data(), block.kind_count()};
  return energy_rows<V>(block.pairs(), source, w, total);
}

template <class V>
void lennard_jones_gradient_rows(const LennardJonesBlock& block, PairWorkspace& w) {
  const LennardJonesSource source{block.table().data(), block.kinds().data(), block.kind_count()};
  gradient_rows<V>(block.pairs(), source, w);
}

template <class V>
double repulsion_energy_rows(const RepulsionBlock& block, const PairWorkspace& w, double total) {
  if (block.n() == 2) return energy_rows<V>(block.pairs(), RepulsionSource<2>{block.c(), 2}, w, total);
  return energy_rows<V>(block.pairs(), RepulsionSource<0>{block.c(), block.n()}, w, total);
}

template <class V>
void repulsion_gradient_rows(const RepulsionBlock& block, PairWorkspace& w) {
  if (block.n() == 2) {
    gradient_rows<V>(block.pairs(), RepulsionSource<2>{block.c(), 2}, w);
  } else {
    gradient_rows<V>(block.pairs(), RepulsionSource<0>{block.c(), block.n()}, w);
  }
}
