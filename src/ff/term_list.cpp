#include "ff/term_list.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "platform/index.hpp"

namespace varnu::ff {

namespace {

constexpr std::size_t CHUNK_BYTES = std::size_t{1} << 20;
constexpr std::size_t FIRST_POINTERS = 16;

std::size_t checked_sum(std::size_t a, std::size_t b) {
  if (a > SIZE_MAX - b) throw std::bad_alloc();
  return a + b;
}

std::size_t checked_product(std::size_t a, std::size_t b) {
  if (b != 0 && a > SIZE_MAX / b) throw std::bad_alloc();
  return a * b;
}

std::size_t round_up(std::size_t value, std::size_t align) {
  return checked_sum(value, align - 1) / align * align;
}

}  // namespace

TermList::~TermList() {
  for (const Run& run : runs_) run.destroy(run.first, run.count);
  free_block(own_pointers_);
  for (const Block& block : blocks_) free_block(block);
}

void TermList::swap(TermList& other) noexcept {
  std::swap(blocks_, other.blocks_);
  std::swap(own_pointers_, other.own_pointers_);
  std::swap(arena_next_, other.arena_next_);
  std::swap(arena_end_, other.arena_end_);
  std::swap(items_, other.items_);
  std::swap(size_, other.size_);
  std::swap(capacity_, other.capacity_);
  std::swap(runs_, other.runs_);
}

TermList::Block TermList::new_block(std::size_t size) {
  auto* memory = static_cast<std::byte*>(::operator new(size));
  return Block{memory, size};
}

void TermList::free_block(Block block) noexcept {
  if (block.memory == nullptr) return;
  ::operator delete(block.memory);
}

const EnergyTerm& TermList::operator[](std::size_t position) const {
  const std::span<EnergyTerm* const> items(items_, size_);
  return *platform::at(items, position);
}

void TermList::reserve(std::size_t count, std::size_t bytes) {
  const auto arena_room = static_cast<std::size_t>(arena_end_ - arena_next_);
  if (capacity_ - size_ >= count && arena_room >= bytes) return;

  const std::size_t pointers = checked_sum(size_, count);
  const std::size_t pointer_bytes =
      round_up(checked_product(pointers, sizeof(EnergyTerm*)), alignof(std::max_align_t));
  const std::size_t total = checked_sum(pointer_bytes, round_up(bytes, alignof(std::max_align_t)));
  make_room_for_block();
  const Block block = new_block(total);
  blocks_.push_back(block);

  auto** moved = reinterpret_cast<EnergyTerm**>(block.memory);
  if (size_ != 0) std::memcpy(moved, items_, size_ * sizeof(EnergyTerm*));
  free_block(own_pointers_);
  own_pointers_ = Block{nullptr, 0};
  items_ = moved;
  capacity_ = pointers;
  arena_next_ = block.memory + pointer_bytes;
  arena_end_ = block.memory + total;
}

void TermList::grow_pointers() {
  const std::size_t pointers = capacity_ == 0 ? FIRST_POINTERS : checked_product(capacity_, 2);
  const Block block = new_block(checked_product(pointers, sizeof(EnergyTerm*)));
  if (size_ != 0) std::memcpy(block.memory, items_, size_ * sizeof(EnergyTerm*));
  // A pointer array inside a reserved block stays with the terms of that block.
  free_block(own_pointers_);
  own_pointers_ = block;
  items_ = reinterpret_cast<EnergyTerm**>(block.memory);
  capacity_ = pointers;
}

// Room is made before anything is built, so that running out of memory leaves the list whole.
void TermList::make_room_for_run() { runs_.reserve(checked_sum(checked_product(runs_.size(), 2), 8)); }

void TermList::make_room_for_block() {
  if (blocks_.size() == blocks_.capacity()) {
    blocks_.reserve(checked_sum(checked_product(blocks_.size(), 2), 4));
  }
}

std::byte* TermList::allocate(std::size_t size, std::size_t align) {
  const auto aligned = [align](std::byte* place) {
    const auto address = reinterpret_cast<std::uintptr_t>(place);
    return place + ((align - address % align) % align);
  };
  std::byte* place = aligned(arena_next_);
  if (arena_next_ == nullptr || place > arena_end_ ||
      size > static_cast<std::size_t>(arena_end_ - place)) {
    const std::size_t chunk = std::max(CHUNK_BYTES, checked_sum(size, align));
    make_room_for_block();
    const Block block = new_block(chunk);
    blocks_.push_back(block);
    arena_end_ = block.memory + chunk;
    place = aligned(block.memory);
  }
  arena_next_ = place + size;
  return place;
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
