#pragma once
// Vectors of doubles for the pair loops. Arithmetic on them is lane by lane and IEEE as on
// scalars, so a formula written once as a template over the number type gives the same bits for
// a double and for every lane of a vector. `Lanes2` needs nothing beyond the x86-64 baseline;
// `Lanes4` is used only inside functions compiled for AVX2 and chosen at run time. The helpers
// that take any of these types are in pair_formulas-inl.hpp, compiled once per instruction set
// inside the region that the macros at the end open and close.

#include <cmath>
#include <cstddef>
#include <type_traits>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace varnu::ff::lanes {

using Lanes2 = double __attribute__((vector_size(16)));
using Lanes4 = double __attribute__((vector_size(32)));

template <class V>
inline constexpr std::size_t width = sizeof(V) / sizeof(double);

[[gnu::always_inline]] inline double sqrt(double v) { return std::sqrt(v); }

[[gnu::always_inline]] inline Lanes2 sqrt(Lanes2 v) {
#if defined(__x86_64__)
  return reinterpret_cast<Lanes2>(_mm_sqrt_pd(reinterpret_cast<__m128d>(v)));
#else
  return Lanes2{std::sqrt(v[0]), std::sqrt(v[1])};
#endif
}

#if defined(__x86_64__)
[[gnu::always_inline, gnu::target("avx2")]] inline Lanes4 sqrt(Lanes4 v) {
  return reinterpret_cast<Lanes4>(_mm256_sqrt_pd(reinterpret_cast<__m256d>(v)));
}
#endif

}  // namespace varnu::ff::lanes

// The region of a pair fragment in which every function is compiled for the instruction set that
// VARNU_PAIR_TARGET names: nothing for `baseline`, AVX2 for `avx2` (x86-64 only). A fragment opens
// it after its own includes, so that what they declare is compiled as everywhere else, and closes
// it at its end, so that nothing after it is compiled for AVX2.
#define VARNU_PAIR_JOIN_(a, b) a##b
#define VARNU_PAIR_JOIN(a, b) VARNU_PAIR_JOIN_(a, b)
#define VARNU_PAIR_BEFORE_NAMESPACE() VARNU_PAIR_JOIN(VARNU_PAIR_BEFORE_, VARNU_PAIR_TARGET)()
#define VARNU_PAIR_AFTER_NAMESPACE() VARNU_PAIR_JOIN(VARNU_PAIR_AFTER_, VARNU_PAIR_TARGET)()

// The known targets, which each fragment checks: #if reads a name not defined here as 0, so any
// other VARNU_PAIR_TARGET stops the build with an error that names these.
#define VARNU_PAIR_KNOWN_baseline 1
#if defined(__x86_64__)
#define VARNU_PAIR_KNOWN_avx2 1
#endif

#define VARNU_PAIR_BEFORE_baseline()
#define VARNU_PAIR_AFTER_baseline()
#if defined(__x86_64__) && defined(__clang__)
#define VARNU_PAIR_BEFORE_avx2() \
  _Pragma("clang attribute push(__attribute__((target(\"avx2\"))), apply_to = function)")
#define VARNU_PAIR_AFTER_avx2() _Pragma("clang attribute pop")
#elif defined(__x86_64__)
#define VARNU_PAIR_BEFORE_avx2() _Pragma("GCC push_options") _Pragma("GCC target(\"avx2\")")
#define VARNU_PAIR_AFTER_avx2() _Pragma("GCC pop_options")
#endif
