/*
 * Formats and raises the fatal stop that the bounds check in at calls on a bad index.
 */
#include "platform/index.hpp"

#include <fmt/format.h>

#include "platform/fatal.hpp"

namespace varnu::platform {

void index_out_of_range(std::size_t length, std::uint64_t index, SourceLocation location) {
  fatal(fmt::format("index out of bounds: the len is {} but the index is {}", length, index),
        location);
}

}  // namespace varnu::platform
