#include "ff/term_list.hpp"

#include <algorithm>

#include "platform/index.hpp"

namespace varnu::ff {

namespace {
constexpr std::size_t CHUNK_BYTES = std::size_t{1} << 20;
}

const EnergyTerm& TermList::operator[](std::size_t position) const {
  return *platform::at(items_, position);
}

std::byte* TermList::allocate(std::size_t size, std::size_t align) {
  std::size_t offset = (chunk_used_ + align - 1) / align * align;
  if (chunks_.empty() || offset + size > chunk_size_) {
    chunk_size_ = std::max(CHUNK_BYTES, size + align);
    chunks_.push_back(std::make_unique_for_overwrite<std::byte[]>(chunk_size_));
    offset = 0;
  }
  chunk_used_ = offset + size;
  return chunks_.back().get() + offset;
}

double TermList::energy(std::span<const Vec3> coordinates) const {
  double total = 0.0;
  for (const Run& run : runs_) total = run.energy(run.first, run.count, coordinates, total);
  return total;
}

void TermList::add_gradient(std::span<const Vec3> coordinates, std::span<Vec3> gradient) const {
  for (const Run& run : runs_) run.add_gradient(run.first, run.count, coordinates, gradient);
}

}  // namespace varnu::ff
