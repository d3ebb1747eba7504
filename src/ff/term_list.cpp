/*
 * Serves lookup, energy and gradient by walking the run table. visit sends each run to the vector
 * of its type. A pair block takes its whole run itself, while other types are looped over term by
 * term.
 */
#include "ff/term_list.hpp"

#include "platform/index.hpp"

namespace varnu::ff {

Term TermList::operator[](std::size_t position) const {
  if (position >= size_) [[unlikely]] {
    platform::index_out_of_range(size_, position, platform::SourceLocation::current());
  }
  // skip counts down through the runs. For example, with a run of 3 bonds and then a block of 10
  // pairs, position 5 passes the first run with skip 2 and is taken as the block's third pair.
  std::size_t skip = position;
  for (const Run& run : runs_) {
    if (skip < run.count) {
      // This is only a placeholder so that found has a value; the visitor replaces it with the
      // real term.
      Term found = HarmonicBond(0, 0, 0.0, 0.0);
      visit(run, [&](const auto& store, const Run& r) {
        using T = typename std::decay_t<decltype(store)>::value_type;
        if constexpr (is_pair_block<T>) {
          found = store[r.first].term(skip);
        } else {
          found = store[r.first + skip];
        }
      });
      return found;
    }
    skip -= run.count;
  }
  return HarmonicBond(0, 0, 0.0, 0.0);  // not reached: the position is below the size
}

double TermList::energy(std::span<const Vec3> coordinates) const {
  double total = 0.0;
  for (const Run& run : runs_) {
    visit(run, [&](const auto& store, const Run& r) {
      using T = typename std::decay_t<decltype(store)>::value_type;
      if constexpr (is_pair_block<T>) {
        // The block carries the running total forward itself, so its pairs are added one after
        // another, as a term-by-term walk would add them.
        total = store[r.first].energy(coordinates, total);
      } else {
        for (std::size_t n = r.first; n < r.first + r.count; ++n) {
          total = total + store[n].T::energy(coordinates);
        }
      }
    });
  }
  return total;
}

void TermList::add_gradient(std::span<const Vec3> coordinates, std::span<Vec3> gradient) const {
  for (const Run& run : runs_) {
    visit(run, [&](const auto& store, const Run& r) {
      using T = typename std::decay_t<decltype(store)>::value_type;
      if constexpr (is_pair_block<T>) {
        store[r.first].add_gradient(coordinates, gradient);
      } else {
        for (std::size_t n = r.first; n < r.first + r.count; ++n) {
          store[n].T::add_gradient(coordinates, gradient);
        }
      }
    });
  }
}

}  // namespace varnu::ff
