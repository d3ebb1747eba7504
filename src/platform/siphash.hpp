/*
 * Implements keyed SipHash as an incremental hasher. Input bytes gather little-endian in a 64-bit
 * tail, and each full word is compressed with C rounds. finish works on a copy, so more input may
 * follow it.
 */
#pragma once
// SipHash-c-d as a streaming hasher keyed by two 64-bit words. The hash sets use SipHash-1-3.

#include <cstddef>
#include <cstdint>
#include <span>

namespace varnu::platform {

template <int C, int D>
class SipHasher {
 public:
  SipHasher(std::uint64_t k0, std::uint64_t k1)
      : v0_(k0 ^ 0x736f6d6570736575ULL),
        v1_(k1 ^ 0x646f72616e646f6dULL),
        v2_(k0 ^ 0x6c7967656e657261ULL),
        v3_(k1 ^ 0x7465646279746573ULL) {}

  // Feeds the 8 bytes of `value`, least significant first.
  void write_u64(std::uint64_t value) {
    // With no partial word pending, a whole word lands exactly as eight write_byte calls would.
    if (tail_len_ == 0) {
      compress(value);
      length_ += 8;
      return;
    }
    for (int b = 0; b < 8; ++b) write_byte(static_cast<std::uint8_t>(value >> (8 * b)));
  }

  void write(std::span<const std::uint8_t> bytes) {
    for (std::uint8_t b : bytes) write_byte(b);
  }

  std::uint64_t finish() const {
    SipHasher s = *this;
    // The final block puts the byte count modulo 256 in its top byte, above the pending tail
    // bytes. For example, after 11 bytes, 3 sit in the tail and the top byte is 11.
    std::uint64_t last = (static_cast<std::uint64_t>(s.length_ & 0xff) << 56) | s.tail_;
    s.compress(last);
    s.v2_ ^= 0xff;
    for (int r = 0; r < D; ++r) s.round();
    return s.v0_ ^ s.v1_ ^ s.v2_ ^ s.v3_;
  }

 private:
  // Callers pass 13, 16, 17, 21 or 32, so the shift by 64 - b stays below 64.
  static std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

  void round() {
    v0_ += v1_;
    v1_ = rotl(v1_, 13);
    v1_ ^= v0_;
    v0_ = rotl(v0_, 32);
    v2_ += v3_;
    v3_ = rotl(v3_, 16);
    v3_ ^= v2_;
    v0_ += v3_;
    v3_ = rotl(v3_, 21);
    v3_ ^= v0_;
    v2_ += v1_;
    v1_ = rotl(v1_, 17);
    v1_ ^= v2_;
    v2_ = rotl(v2_, 32);
  }

  void compress(std::uint64_t m) {
    v3_ ^= m;
    for (int r = 0; r < C; ++r) round();
    v0_ ^= m;
  }

  void write_byte(std::uint8_t b) {
    tail_ |= static_cast<std::uint64_t>(b) << (8 * tail_len_);
    ++length_;
    if (++tail_len_ == 8) {
      compress(tail_);
      tail_ = 0;
      tail_len_ = 0;
    }
  }

  std::uint64_t v0_, v1_, v2_, v3_;
  std::uint64_t tail_ = 0;
  int tail_len_ = 0;
  std::uint64_t length_ = 0;
};

using SipHasher13 = SipHasher<1, 3>;
using SipHasher24 = SipHasher<2, 4>;

}  // namespace varnu::platform
