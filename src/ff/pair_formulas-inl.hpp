// Fragment, included once per instruction set (no include guard): the formulas of the non-bonded
// pair terms, each a template over the number type (a double, or a vector whose lanes each do the
// term's own operations in the same order), and the helpers that move values in and out of lanes.
//
// Only pair_loops-inl.hpp includes it, with VARNU_PAIR_TARGET naming the namespace of the set
// being compiled; see that file. Every copy is the same source, and the lanes of every copy give
// the bits of the records (which take the baseline copy's scalar formulas) only because every
// target is compiled without contraction into fused multiply-adds (-ffp-contract=off in
// CMakeLists.txt): where to fuse is the compiler's choice, made apart for scalar and vector code
// and for each set, and a fused product and sum rounds once where the formula rounds twice.

#if !defined(VARNU_PAIR_TARGET)
#error "define VARNU_PAIR_TARGET (baseline or avx2) before including pair_formulas-inl.hpp"
#endif

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "ff/lanes.hpp"

#if !VARNU_PAIR_JOIN(VARNU_PAIR_KNOWN_, VARNU_PAIR_TARGET)
#error "VARNU_PAIR_TARGET must be baseline or avx2 (avx2 on x86-64 only)"
#endif

VARNU_PAIR_BEFORE_NAMESPACE()
namespace varnu::ff::VARNU_PAIR_TARGET {

template <class V, class F, std::size_t... k>
[[gnu::always_inline]] inline V lanes_from(F f, std::index_sequence<k...>) {
  return V{f(k)...};
}

// The vector whose lane k is f(k); for a double, f(0).
template <class V, class F>
[[gnu::always_inline]] inline V lanes_from(F f) {
  return lanes_from<V>(f, std::make_index_sequence<lanes::width<V>>{});
}

// Every lane set to the value.
template <class V>
[[gnu::always_inline]] inline V splat(double value) {
  return lanes_from<V>([value](std::size_t) { return value; });
}

// The lanes from consecutive doubles, and back; any alignment.
template <class V>
[[gnu::always_inline]] inline V load_lanes(const double* from) {
  V v;
  __builtin_memcpy(&v, from, sizeof v);
  return v;
}

template <class V>
[[gnu::always_inline]] inline void store_lanes(double* to, V v) {
  __builtin_memcpy(to, &v, sizeof v);
}

template <class V>
[[gnu::always_inline]] inline double lane(V v, std::size_t k) {
  if constexpr (std::is_same_v<V, double>) {
    (void)k;
    return v;
  } else {
    return v[k];
  }
}

// base^exponent by repeated squaring over the bits of |exponent|, the reciprocal of the result
// for a negative exponent.
template <class V>
[[gnu::always_inline]] inline V integer_power(V base, std::int64_t exponent) {
  std::uint64_t bits = exponent < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(exponent)
                                    : static_cast<std::uint64_t>(exponent);
  V result = (bits & 1U) != 0 ? base : splat<V>(1.0);
  for (bits >>= 1; bits != 0; bits >>= 1) {
    base = base * base;
    if ((bits & 1U) != 0) result = result * base;
  }
  return exponent < 0 ? 1.0 / result : result;
}

// E = d((x/r)¹² − 2(x/r)⁶), from q = x / r and its powers by repeated multiplication.
template <class V>
[[gnu::always_inline]] inline V lennard_jones_energy(V r, V x, V d) {
  const V q = x / r;
  const V q2 = q * q;
  const V q4 = q2 * q2;
  const V q6 = q4 * q2;
  const V q12 = q4 * q4 * q4;
  return (q12 - 2.0 * q6) * d;
}

// 12x⁶ and 12x¹², the powers of x in G, from x² by repeated multiplication. They depend on the
// pair's kinds alone, so the loops may take them ready-made.
template <class V>
struct LennardJonesPowers {
  V twelve_x6;
  V twelve_x12;
};

template <class V>
[[gnu::always_inline]] inline LennardJonesPowers<V> lennard_jones_powers(V x) {
  const V x2 = x * x;
  const V x6 = x2 * x2 * x2;
  const V x12 = x6 * x6;
  return {12.0 * x6, 12.0 * x12};
}

// G = d(12x⁶/r⁸ − 12x¹²/r¹⁴), from s = r²: even powers need no square root.
template <class V>
[[gnu::always_inline]] inline V lennard_jones_gradient(V s, LennardJonesPowers<V> x, V d) {
  const V s2 = s * s;
  const V s4 = s2 * s2;
  const V s7 = s4 * s2 * s;
  return d * (x.twelve_x6 / s4 - x.twelve_x12 / s7);
}

// E = c / rⁿ.
template <class V>
[[gnu::always_inline]] inline V repulsion_energy(V r, V c, std::int64_t n) {
  return c / integer_power(r, n);
}

// G = −n c / rⁿ⁺², dE/dr / r; exact for every integer n, negative ones included. The exponent
// comes widened from 32 bits, so that n + 2 cannot overflow.
template <class V>
[[gnu::always_inline]] inline V repulsion_gradient(V r, V c, std::int64_t n) {
  return -static_cast<double>(n) * c / integer_power(r, n + 2);
}

}  // namespace varnu::ff::VARNU_PAIR_TARGET
VARNU_PAIR_AFTER_NAMESPACE()
