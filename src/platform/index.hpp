#pragma once
// Checked index access: every indexed access to a list goes through `at`, which stops the program
// with the list's length and the offending index instead of reading out of bounds.

#include <cstddef>
#include <cstdint>
#include "platform/source_location.hpp"

namespace varnu::platform {

[[noreturn]] void index_out_of_range(std::size_t length, std::uint64_t index,
                                     SourceLocation location);

template <class List>
[[gnu::always_inline]] inline auto& at(List& list, std::uint64_t index,
                                       SourceLocation location = {}) {
  if (index >= list.size()) [[unlikely]] {
    index_out_of_range(list.size(), index, location);
  }
  return list[index];
}

}  // namespace varnu::platform
