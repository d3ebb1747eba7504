#pragma once
// The loops that evaluate a run of consecutive terms of one type. Every type gets the plain loop
// over its own (non-virtual) functions. The two pair terms made for every non-bonded atom pair,
// by far the most numerous, get loops that take two terms at a time, one in each lane of a
// two-double vector, so that their divisions and square roots go two at a time. Each lane does
// exactly the operations of the term's own function, in the same order, and the gradient rows
// receive their additions in the order of the plain loop, so results are the same bit for bit.
// Where a pair of terms has an index out of range, the loop hands both terms to their own
// functions, which stop the program as the plain loop would.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "coordinates.hpp"
#include "ff/nonbonded.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace varnu::ff {

template <class T>
struct PlainLoops {
  static double energy(const T* terms, std::size_t count, std::span<const Vec3> coordinates,
                       double total) {
    for (std::size_t n = 0; n < count; ++n) total = total + terms[n].T::energy(coordinates);
    return total;
  }

  static void add_gradient(const T* terms, std::size_t count, std::span<const Vec3> coordinates,
                           std::span<Vec3> gradient) {
    for (std::size_t n = 0; n < count; ++n) terms[n].T::add_gradient(coordinates, gradient);
  }
};

template <class T>
struct RunLoops : PlainLoops<T> {};

namespace runs {

// Two doubles, one per term; arithmetic on it is lane by lane, IEEE as on scalars.
using Lanes = double __attribute__((vector_size(16)));

[[gnu::always_inline]] inline Lanes lanes(double a, double b) { return Lanes{a, b}; }

[[gnu::always_inline]] inline Lanes sqrt(Lanes v) {
#if defined(__SSE2__)
  return reinterpret_cast<Lanes>(_mm_sqrt_pd(reinterpret_cast<__m128d>(v)));
#else
  return Lanes{std::sqrt(v[0]), std::sqrt(v[1])};
#endif
}

// `integer_power` of both lanes with one exponent: the same multiplications in the same order.
[[gnu::always_inline]] inline Lanes integer_power(Lanes base, std::int64_t exponent) {
  std::uint64_t bits = exponent < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(exponent)
                                    : static_cast<std::uint64_t>(exponent);
  Lanes result = (bits & 1U) != 0 ? base : Lanes{1.0, 1.0};
  for (bits >>= 1; bits != 0; bits >>= 1) {
    base = base * base;
    if ((bits & 1U) != 0) result = result * base;
  }
  return exponent < 0 ? 1.0 / result : result;
}

// Whether the two buffers share memory; then every term must read the coordinates only after
// the terms before it have written, and the plain loop runs.
inline bool overlap(std::span<const Vec3> coordinates, std::span<Vec3> gradient) {
  const std::less<const Vec3*> before;
  const Vec3* c = coordinates.data();
  const Vec3* g = gradient.data();
  return before(c, g + gradient.size()) && before(g, c + coordinates.size());
}

// x and y of a row as one vector (an unaligned load), z on its own.
[[gnu::always_inline]] inline Lanes xy_of(const Vec3& row) {
  Lanes v;
  __builtin_memcpy(&v, row.data(), sizeof v);
  return v;
}

// Adds to gradient rows in the order of the plain loop. The row that the last terms' first atoms
// shared stays in registers until another row takes its place: consecutive non-bonded pairs
// mostly share their first atom, and the additions to that row then form a chain through
// registers instead of through memory. Every addition to that row goes through the registers
// (also as a second atom), so each row still receives its additions one after another in order.
class Rows {
 public:
  explicit Rows(std::span<Vec3> gradient) : rows_(gradient.data()) {}

  // Rows must be in range (checked by the caller).
  [[gnu::always_inline]] void add_first(Index row, Lanes xy, double z) {
    if (row != held_) [[unlikely]] {
      flush();
      held_ = row;
      xy_ = xy_of(rows_[row]);
      z_ = rows_[row][2];
    }
    xy_ += xy;
    z_ += z;
  }

  [[gnu::always_inline]] void add_second(Index row, Lanes xy, double z) {
    if (row == held_) [[unlikely]] {
      xy_ += xy;
      z_ += z;
      return;
    }
    Vec3& r = rows_[row];
    const Lanes sum = xy_of(r) + xy;
    __builtin_memcpy(r.data(), &sum, sizeof sum);
    r[2] += z;
  }

  // Writes the held row back; to be called before anything else touches the gradient.
  void flush() {
    if (held_ == NONE) return;
    __builtin_memcpy(rows_[held_].data(), &xy_, sizeof xy_);
    rows_[held_][2] = z_;
    held_ = NONE;
  }

 private:
  // No row can have this index: a gradient never has 2⁶⁴ − 1 rows.
  static constexpr Index NONE = ~Index{0};
  Vec3* rows_;
  Index held_ = NONE;
  Lanes xy_{0.0, 0.0};
  double z_ = 0.0;
};

// One pair term's separation u = p_i − p_j and |u|² = (u_x² + u_y²) + u_z², as `vec::dot` sums it.
struct Separation {
  Lanes xy;
  double z;
  double s;

  [[gnu::always_inline]] Separation(const Vec3& p_i, const Vec3& p_j)
      : xy(xy_of(p_i) - xy_of(p_j)), z(p_i[2] - p_j[2]) {
    const Lanes squares = xy * xy;
    s = (squares[0] + squares[1]) + z * z;
  }
};

// The step of `vec::add_pair_gradient` for one term: row i += g u, then row j += g (p_j − p_i),
// the latter taken afresh (its zeros may differ in sign from those of −u).
[[gnu::always_inline]] inline void add_pair_gradient(Rows& rows, Index i, Index j, const Vec3& p_i,
                                                     const Vec3& p_j, const Separation& u,
                                                     double g) {
  const Lanes gg{g, g};
  rows.add_first(i, u.xy * gg, u.z * g);
  rows.add_second(j, (xy_of(p_j) - xy_of(p_i)) * gg, (p_j[2] - p_i[2]) * g);
}

// Terms ahead of the loop whose records are asked for (about 20 cache lines of pair terms).
inline constexpr std::size_t PREFETCH_AHEAD = 32;

// Walks a run of pair terms two at a time. `both(a, b)` evaluates two terms whose indices are
// all below `limit`, or declines with false; `one(t)` evaluates a single term with its own
// checked function.
template <class T, class Both, class One>
[[gnu::always_inline]] inline void pairwise(const T* terms, std::size_t count, std::size_t limit,
                                            Both both, One one) {
  std::size_t n = 0;
  for (; n + 2 <= count; n += 2) {
    // The records stream in as fast as the loop needs them only when asked for ahead. The
    // address is formed as an integer: it may lie past the run, which a prefetch tolerates.
    __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(terms) +
                                                     (n + PREFETCH_AHEAD) * sizeof(T)));
    const T& a = terms[n];
    const T& b = terms[n + 1];
    if (a.i < limit && a.j < limit && b.i < limit && b.j < limit && both(a, b)) [[likely]] {
      continue;
    }
    one(a);
    one(b);
  }
  if (n < count) one(terms[n]);
}

}  // namespace runs

template <>
struct RunLoops<LennardJones> {
  static double energy(const LennardJones* terms, std::size_t count,
                       std::span<const Vec3> coordinates, double total) {
    const Vec3* p = coordinates.data();
    runs::pairwise(
        terms, count, coordinates.size(),
        [&](const LennardJones& a, const LennardJones& b) {
          const runs::Separation u_a(p[a.i], p[a.j]);
          const runs::Separation u_b(p[b.i], p[b.j]);
          const runs::Lanes q = runs::lanes(a.x, b.x) / runs::sqrt(runs::lanes(u_a.s, u_b.s));
          const runs::Lanes q2 = q * q;
          const runs::Lanes q4 = q2 * q2;
          const runs::Lanes q6 = q4 * q2;
          const runs::Lanes q12 = q4 * q4 * q4;
          const runs::Lanes e = (q12 - 2.0 * q6) * runs::lanes(a.d, b.d);
          total = total + e[0];
          total = total + e[1];
          return true;
        },
        [&](const LennardJones& t) { total = total + t.LennardJones::energy(coordinates); });
    return total;
  }

  static void add_gradient(const LennardJones* terms, std::size_t count,
                           std::span<const Vec3> coordinates, std::span<Vec3> gradient) {
    if (runs::overlap(coordinates, gradient)) {
      PlainLoops<LennardJones>::add_gradient(terms, count, coordinates, gradient);
      return;
    }
    const Vec3* p = coordinates.data();
    runs::Rows rows(gradient);
    runs::pairwise(
        terms, count, std::min(coordinates.size(), gradient.size()),
        [&](const LennardJones& a, const LennardJones& b) {
          const Vec3& ai = p[a.i];
          const Vec3& aj = p[a.j];
          const Vec3& bi = p[b.i];
          const Vec3& bj = p[b.j];
          const runs::Separation u_a(ai, aj);
          const runs::Separation u_b(bi, bj);
          const runs::Lanes s = runs::lanes(u_a.s, u_b.s);
          const runs::Lanes s2 = s * s;
          const runs::Lanes s4 = s2 * s2;
          const runs::Lanes s7 = s4 * s2 * s;
          const runs::Lanes x = runs::lanes(a.x, b.x);
          const runs::Lanes x2 = x * x;
          const runs::Lanes x6 = x2 * x2 * x2;
          const runs::Lanes x12 = x6 * x6;
          const runs::Lanes g = runs::lanes(a.d, b.d) * (12.0 * x6 / s4 - 12.0 * x12 / s7);
          runs::add_pair_gradient(rows, a.i, a.j, ai, aj, u_a, g[0]);
          runs::add_pair_gradient(rows, b.i, b.j, bi, bj, u_b, g[1]);
          return true;
        },
        [&](const LennardJones& t) {
          rows.flush();
          t.LennardJones::add_gradient(coordinates, gradient);
        });
    rows.flush();
  }
};

template <>
struct RunLoops<Repulsion> {
  static double energy(const Repulsion* terms, std::size_t count,
                       std::span<const Vec3> coordinates, double total) {
    const Vec3* p = coordinates.data();
    runs::pairwise(
        terms, count, coordinates.size(),
        [&](const Repulsion& a, const Repulsion& b) {
          if (a.n != b.n) return false;
          const runs::Separation u_a(p[a.i], p[a.j]);
          const runs::Separation u_b(p[b.i], p[b.j]);
          const runs::Lanes r = runs::sqrt(runs::lanes(u_a.s, u_b.s));
          const runs::Lanes e = runs::lanes(a.c, b.c) / power(r, a.n);
          total = total + e[0];
          total = total + e[1];
          return true;
        },
        [&](const Repulsion& t) { total = total + t.Repulsion::energy(coordinates); });
    return total;
  }

  static void add_gradient(const Repulsion* terms, std::size_t count,
                           std::span<const Vec3> coordinates, std::span<Vec3> gradient) {
    if (runs::overlap(coordinates, gradient)) {
      PlainLoops<Repulsion>::add_gradient(terms, count, coordinates, gradient);
      return;
    }
    const Vec3* p = coordinates.data();
    runs::Rows rows(gradient);
    runs::pairwise(
        terms, count, std::min(coordinates.size(), gradient.size()),
        [&](const Repulsion& a, const Repulsion& b) {
          if (a.n != b.n) return false;
          const Vec3& ai = p[a.i];
          const Vec3& aj = p[a.j];
          const Vec3& bi = p[b.i];
          const Vec3& bj = p[b.j];
          const runs::Separation u_a(ai, aj);
          const runs::Separation u_b(bi, bj);
          const runs::Lanes r = runs::sqrt(runs::lanes(u_a.s, u_b.s));
          const std::int64_t wide = a.n;
          const runs::Lanes g =
              -static_cast<double>(wide) * runs::lanes(a.c, b.c) / power(r, wide + 2);
          runs::add_pair_gradient(rows, a.i, a.j, ai, aj, u_a, g[0]);
          runs::add_pair_gradient(rows, b.i, b.j, bi, bj, u_b, g[1]);
          return true;
        },
        [&](const Repulsion& t) {
          rows.flush();
          t.Repulsion::add_gradient(coordinates, gradient);
        });
    rows.flush();
  }

 private:
  // The RB force field's exponent is 2 (so 4 in the gradient): its loop is unrolled.
  [[gnu::always_inline]] static runs::Lanes power(runs::Lanes base, std::int64_t exponent) {
    if (exponent == 2) return runs::integer_power(base, 2);
    if (exponent == 4) return runs::integer_power(base, 4);
    return runs::integer_power(base, exponent);
  }
};

}  // namespace varnu::ff
