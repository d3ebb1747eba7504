/*
 * Checks the text one sequence at a time: the lead byte, the sequence length and the trailing
 * bytes.
 */
#include "platform/utf8.hpp"

#include <cstddef>

namespace varnu::platform {

namespace {
bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }
}  // namespace

bool is_valid_utf8(std::string_view text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t p = 0;
  while (p < n) {
    const unsigned char b = s[p];
    if (b < 0x80) {
      ++p;
      continue;
    }
    std::size_t length;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    // C0 and C1 fall to the else branch, as they could only start overlong forms.
    if (b >= 0xC2 && b <= 0xDF) {
      length = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      length = 3;
      // E0 with a second byte below A0 would be an overlong form; ED with one above 9F would
      // encode a surrogate.
      if (b == 0xE0) low = 0xA0;
      if (b == 0xED) high = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      length = 4;
      // Likewise, F0 below 90 is overlong, and F4 above 8F exceeds U+10FFFF.
      if (b == 0xF0) low = 0x90;
      if (b == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    if (n - p < length) return false;
    if (s[p + 1] < low || s[p + 1] > high) return false;
    for (std::size_t q = 2; q < length; ++q) {
      if (!is_continuation(s[p + q])) return false;
    }
    p += length;
  }
  return true;
}

}  // namespace varnu::platform
