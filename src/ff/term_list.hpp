#pragma once
// A force field's list of energy terms, each held through an owning pointer to EnergyTerm.
// The terms live in an arena in creation order, so consecutive terms sit together in memory, and
// runs of consecutive terms of one type are evaluated by a loop that calls the type's own
// (non-virtual) functions. Evaluation order and arithmetic are those of the plain list walk.

#include <cstddef>
#include <memory>
#include <new>
#include <span>
#include <type_traits>
#include <vector>

#include "coordinates.hpp"
#include "ff/energy_term.hpp"

namespace varnu::ff {

class TermList {
 public:
  TermList() = default;
  TermList(const TermList&) = delete;
  TermList& operator=(const TermList&) = delete;
  TermList(TermList&&) noexcept = default;
  TermList& operator=(TermList&&) noexcept = default;
  ~TermList() = default;

  void reserve(std::size_t count) { items_.reserve(count); }

  template <class T>
  void push(T term) {
    static_assert(std::is_base_of_v<EnergyTerm, T> && std::is_final_v<T>);
    std::byte* place = allocate(sizeof(T), alignof(T));
    T* made = new (place) T(std::move(term));
    items_.emplace_back(made);
    extend_runs<T>(made);
  }

  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  const EnergyTerm& operator[](std::size_t position) const;

  // total = total + energy of each term, in list order, starting from 0.0.
  double energy(std::span<const Vec3> coordinates) const;
  // Lets every term add its gradient, in list order.
  void add_gradient(std::span<const Vec3> coordinates, std::span<Vec3> gradient) const;

 private:
  struct DestroyOnly {
    void operator()(EnergyTerm* term) const { term->~EnergyTerm(); }
  };

  // A stretch of consecutive terms of one type, laid out back to back.
  struct Run {
    const std::byte* first;
    std::size_t stride;
    std::size_t count;
    double (*energy)(const std::byte* first, std::size_t count, std::span<const Vec3> coordinates,
                     double total);
    void (*add_gradient)(const std::byte* first, std::size_t count,
                         std::span<const Vec3> coordinates, std::span<Vec3> gradient);
  };

  template <class T>
  static double energy_run(const std::byte* first, std::size_t count,
                           std::span<const Vec3> coordinates, double total) {
    const T* terms = std::launder(reinterpret_cast<const T*>(first));
    for (std::size_t n = 0; n < count; ++n) total = total + terms[n].T::energy(coordinates);
    return total;
  }

  template <class T>
  static void gradient_run(const std::byte* first, std::size_t count,
                           std::span<const Vec3> coordinates, std::span<Vec3> gradient) {
    const T* terms = std::launder(reinterpret_cast<const T*>(first));
    for (std::size_t n = 0; n < count; ++n) terms[n].T::add_gradient(coordinates, gradient);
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
    runs_.push_back(Run{bytes, sizeof(T), 1, &energy_run<T>, &gradient_run<T>});
  }

  std::byte* allocate(std::size_t size, std::size_t align);

  // Declared before `items_` so that the terms are destroyed before their memory is released.
  std::vector<std::unique_ptr<std::byte[]>> chunks_;
  std::size_t chunk_used_ = 0;
  std::size_t chunk_size_ = 0;
  std::vector<std::unique_ptr<EnergyTerm, DestroyOnly>> items_;
  std::vector<Run> runs_;
};

}  // namespace varnu::ff
