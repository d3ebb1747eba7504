#pragma once
// Hash sets and maps keyed per instance. The process draws one key pair from the operating
// system's random source when the first set or map is made; each new set or map takes a copy of
// the current pair, and the first key is then raised by one. Iteration order therefore differs
// between runs and between sets of the same contents.
//
// A tuple type T takes part by providing `static void hash(const T&, SipHasher13&)` (feeding its
// canonical form) and an equality through its canonical form (`operator==`).

#include <cstdint>
#include <unordered_map>
#include <unordered_set>

#include "platform/siphash.hpp"

namespace varnu::platform {

struct HashKeys {
  std::uint64_t k0;
  std::uint64_t k1;
};

// The key pair for a new set or map: a copy of the current pair; the current first key then
// advances by one (wrapping).
HashKeys next_hash_keys();

// Replaces the current key pair (draws no random keys afterwards). For tests that need
// reproducible or deliberately different keys.
void seed_hash_keys(HashKeys keys);

template <class T>
struct KeyedHash {
  HashKeys keys{0, 0};
  std::size_t operator()(const T& value) const {
    SipHasher13 hasher(keys.k0, keys.k1);
    T::hash(value, hasher);
    return static_cast<std::size_t>(hasher.finish());
  }
};

template <class T>
using KeyedSet = std::unordered_set<T, KeyedHash<T>>;

template <class K, class V>
using KeyedMap = std::unordered_map<K, V, KeyedHash<K>>;

template <class T>
KeyedSet<T> make_keyed_set() {
  return KeyedSet<T>(0, KeyedHash<T>{next_hash_keys()});
}

template <class K, class V>
KeyedMap<K, V> make_keyed_map() {
  return KeyedMap<K, V>(0, KeyedHash<K>{next_hash_keys()});
}

}  // namespace varnu::platform
