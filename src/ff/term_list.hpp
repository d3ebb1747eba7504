#pragma once
// A force field's list of energy terms in creation order. The terms of each type lie in a vector
// of their own; a table of runs (type, first, count) records the order in which they were made,
// and evaluation walks it, calling each type's own functions. The non-bonded pair terms come as
// blocks, each standing for one term per non-bonded pair. Evaluation order and arithmetic are
// those of a walk over the terms one by one.

#include <cstddef>
#include <cstdint>
#include <new>
#include <span>
#include <tuple>
#include <type_traits>
#include <variant>
#include <vector>

#include "coordinates.hpp"
#include "ff/angles.hpp"
#include "ff/bonds.hpp"
#include "ff/dihedrals.hpp"
#include "ff/nonbonded.hpp"

namespace varnu::ff {

// Whether T stands for many terms, one per non-bonded pair.
template <class T>
inline constexpr bool is_pair_block =
    std::is_same_v<T, LennardJonesBlock> || std::is_same_v<T, RepulsionBlock>;

// Any one term of a list, as a record.
using Term = std::variant<HarmonicBond, PeriodicAngle, FourierAngle, Torsion, Inversion,
                          LennardJones, Repulsion>;

class TermList {
 public:
  TermList() = default;
  TermList(const TermList&) = delete;
  TermList& operator=(const TermList&) = delete;
  TermList(TermList&&) = default;
  TermList& operator=(TermList&&) = default;

  // Makes room for `count` more terms of type T, so that a force field too large for the memory
  // fails before it builds anything. Throws std::bad_alloc when the memory is not there.
  template <class T>
  void reserve(std::size_t count) {
    auto& store = store_of<T>();
    if (count > store.max_size() - store.size()) throw std::bad_alloc();
    store.reserve(store.size() + count);
  }

  // Appends one term, or a block of them (a block of no pairs adds nothing).
  template <class T>
  void push(T term) {
    auto& store = store_of<T>();
    const std::size_t count = size_of(term);
    if (count == 0) return;
    if (runs_.size() == runs_.capacity()) runs_.reserve(2 * runs_.size() + 8);
    store.push_back(std::move(term));
    constexpr auto kind = static_cast<std::uint8_t>(index_of<T>());
    if constexpr (is_pair_block<T>) {
      runs_.push_back(Run{kind, store.size() - 1, count});
    } else if (!runs_.empty() && runs_.back().kind == kind) {
      ++runs_.back().count;
    } else {
      runs_.push_back(Run{kind, store.size() - 1, 1});
    }
    size_ += count;
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // The term at the position, as a record; stops the program when out of range.
  Term operator[](std::size_t position) const;

  // total = total + energy of each term, in list order, starting from 0.0.
  double energy(std::span<const Vec3> coordinates) const;
  // Lets every term add its gradient, in list order.
  void add_gradient(std::span<const Vec3> coordinates, std::span<Vec3> gradient) const;

 private:
  using Stores = std::tuple<std::vector<HarmonicBond>, std::vector<PeriodicAngle>,
                            std::vector<FourierAngle>, std::vector<Torsion>, std::vector<Inversion>,
                            std::vector<LennardJones>, std::vector<Repulsion>,
                            std::vector<LennardJonesBlock>, std::vector<RepulsionBlock>>;

  template <class T, std::size_t K = 0>
  static constexpr std::size_t index_of() {
    if constexpr (std::is_same_v<std::tuple_element_t<K, Stores>, std::vector<T>>) {
      return K;
    } else {
      return index_of<T, K + 1>();
    }
  }

  template <class T>
  std::vector<T>& store_of() {
    return std::get<std::vector<T>>(stores_);
  }

  template <class T>
  static std::size_t size_of(const T& term) {
    if constexpr (is_pair_block<T>) {
      return term.size();
    } else {
      (void)term;
      return 1;
    }
  }

  // A stretch of consecutive terms of one type: `count` terms from `first` of its vector, or
  // for a block, the `count` terms of block `first`.
  struct Run {
    std::uint8_t kind;
    std::size_t first;
    std::size_t count;
  };

  // Calls `f(store, run)` with the vector of the run's type.
  template <class F, std::size_t K = 0>
  void visit(const Run& run, F&& f) const {
    if constexpr (K < std::tuple_size_v<Stores>) {
      if (run.kind == K) {
        f(std::get<K>(stores_), run);
      } else {
        visit<F, K + 1>(run, std::forward<F>(f));
      }
    }
  }

  Stores stores_;
  std::vector<Run> runs_;
  std::size_t size_ = 0;
};

}  // namespace varnu::ff
