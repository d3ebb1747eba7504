/*
 * Hands out per-container hash keys from one process-wide state, built on first use; the first
 * call draws a random pair unless seed_hash_keys ran before it.
 */
#include "platform/keyed.hpp"

#include <random>

namespace varnu::platform {

namespace {

struct KeyState {
  bool drawn = false;
  HashKeys current{0, 0};
};

KeyState& state() {
  static KeyState s;
  return s;
}

std::uint64_t random_u64(std::random_device& source) {
  // random_device yields 32-bit values; two make one key.
  std::uint64_t hi = source();
  std::uint64_t lo = source();
  return (hi << 32) | lo;
}

}  // namespace

HashKeys next_hash_keys() {
  KeyState& s = state();
  if (!s.drawn) {
    std::random_device source;
    s.current.k0 = random_u64(source);
    s.current.k1 = random_u64(source);
    s.drawn = true;
  }
  HashKeys taken = s.current;
  // Each later set gets k0 one higher than the last; the addition is unsigned, so it wraps.
  s.current.k0 += 1;
  return taken;
}

void seed_hash_keys(HashKeys keys) {
  KeyState& s = state();
  s.current = keys;
  s.drawn = true;
}

}  // namespace varnu::platform
