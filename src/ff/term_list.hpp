#pragma once
// A force field's list of energy terms, each held through an owning pointer to EnergyTerm.
// The terms live in an arena in creation order, so consecutive terms sit together in memory, and
// runs of consecutive terms of one type are evaluated by a loop that calls the type's own
// (non-virtual) functions. Evaluation order and arithmetic are those of the plain list walk.

#include <cstddef>
#include <cstdint>
#include <new>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "coordinates.hpp"
#include "ff/energy_term.hpp"
#include "ff/term_runs.hpp"

namespace varnu::ff {

class TermList {
 public:
  TermList() = default;
  TermList(const TermList&) = delete;
  TermList& operator=(const TermList&) = delete;
  TermList(TermList&& other) noexcept { swap(other); }
  TermList& operator=(TermList&& other) noexcept {
    TermList gone(std::move(other));
    swap(gone);
    return *this;
  }
  ~TermList();

  // Arena bytes that `count` terms of type T take; throws std::bad_alloc when the figure does
  // not fit in a size_t.
  template <class T>
  static std::size_t room_for(std::size_t count) {
    static_assert(sizeof(T) % alignof(T) == 0 && alignof(T) <= alignof(std::max_align_t));
    if (count > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    return count * sizeof(T);
  }

  // Makes room for `count` more terms taking `bytes` arena bytes in all (the sum of `room_for`
  // of their types), in one allocation that holds both the owning pointers and the terms, so
  // that a force field too large for the memory fails here, before it builds anything, and its
  // terms lie back to back in creation order. Throws std::bad_alloc when the memory is not there.
  void reserve(std::size_t count, std::size_t bytes);

  template <class T>
  void push(T term) {
    static_assert(std::is_base_of_v<EnergyTerm, T> && std::is_final_v<T>);
    if (size_ == capacity_) grow_pointers();
    if (runs_.size() == runs_.capacity()) make_room_for_run();
    std::byte* place = bump(sizeof(T), alignof(T));
    T* made = new (place) T(std::move(term));
    items_[size_++] = made;
    extend_runs<T>(made);
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const EnergyTerm& operator[](std::size_t position) const;

  // total = total + energy of each term, in list order, starting from 0.0.
  double energy(std::span<const Vec3> coordinates) const;
  // Lets every term add its gradient, in list order.
  void add_gradient(std::span<const Vec3> coordinates, std::span<Vec3> gradient) const;

 private:
  // A stretch of consecutive terms of one type, laid out back to back.
  struct Run {
    const std::byte* first;
    std::size_t stride;
    std::size_t count;
    double (*energy)(const std::byte* first, std::size_t count, std::span<const Vec3> coordinates,
                     double total);
    void (*add_gradient)(const std::byte* first, std::size_t count,
                         std::span<const Vec3> coordinates, std::span<Vec3> gradient);
    void (*destroy)(const std::byte* first, std::size_t count);
  };

  template <class T>
  static const T* terms_at(const std::byte* first) {
    return std::launder(reinterpret_cast<const T*>(first));
  }

  template <class T>
  static double energy_run(const std::byte* first, std::size_t count,
                           std::span<const Vec3> coordinates, double total) {
    return RunLoops<T>::energy(terms_at<T>(first), count, coordinates, total);
  }

  template <class T>
  static void gradient_run(const std::byte* first, std::size_t count,
                           std::span<const Vec3> coordinates, std::span<Vec3> gradient) {
    RunLoops<T>::add_gradient(terms_at<T>(first), count, coordinates, gradient);
  }

  // The same as destroying each term through its owning pointer, without the virtual call.
  template <class T>
  static void destroy_run(const std::byte* first, std::size_t count) {
    const T* terms = terms_at<T>(first);
    for (std::size_t n = 0; n < count; ++n) terms[n].~T();
  }

  template <class T>
  void extend_runs(const T* made) {
    const auto* bytes = reinterpret_cast<const std::byte*>(made);
    if (!runs_.empty()) {
      Run& last = runs_.back();
      if (last.energy == &energy_run<T> && last.first + last.stride * last.count == bytes) {
        ++last.count;
        return;
      }
    }
    runs_.push_back(Run{bytes, sizeof(T), 1, &energy_run<T>, &gradient_run<T>, &destroy_run<T>});
  }

  // A block of memory from the allocator, released with the list.
  struct Block {
    std::byte* memory;
    std::size_t size;
  };

  static Block new_block(std::size_t size);
  static void free_block(Block block) noexcept;

  // The next place in the arena; a new chunk when the current one is full.
  std::byte* bump(std::size_t size, std::size_t align) {
    const auto address = reinterpret_cast<std::uintptr_t>(arena_next_);
    const std::size_t padding = (align - address % align) % align;
    if (arena_next_ != nullptr &&
        padding + size <= static_cast<std::size_t>(arena_end_ - arena_next_)) [[likely]] {
      std::byte* place = arena_next_ + padding;
      arena_next_ = place + size;
      return place;
    }
    return allocate(size, align);
  }
  std::byte* allocate(std::size_t size, std::size_t align);
  void grow_pointers();
  void make_room_for_run();
  void make_room_for_block();
  void swap(TermList& other) noexcept;

  // The arena's chunks and the reserved blocks (pointers in front, terms after them).
  std::vector<Block> blocks_;
  // The pointer array when it has outgrown the room reserved for it.
  Block own_pointers_{nullptr, 0};
  std::byte* arena_next_ = nullptr;
  std::byte* arena_end_ = nullptr;
  EnergyTerm** items_ = nullptr;  // the owning pointers, in creation order
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  std::vector<Run> runs_;
};

}  // namespace varnu::ff
