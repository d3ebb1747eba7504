#pragma once
// Two atoms named by their indices, equal in either order; and the molecule's non-bonded pairs,
// held as the rule that makes them rather than as a list.

#include <cstddef>
#include <iterator>
#include <span>
#include <vector>

#include "coordinates.hpp"
#include "platform/siphash.hpp"

namespace varnu {

struct Pair {
  Index i;
  Index j;

  static bool eq(const Pair& a, const Pair& b);
  static void hash(const Pair& pair, platform::SipHasher13& hasher);
  friend bool operator==(const Pair& a, const Pair& b) { return eq(a, b); }
};

// Distance between atoms i and j in ångström: sqrt((dx² + dy²) + dz²).
double distance(Index i, Index j, std::span<const Vec3> coordinates);

// Every pair (i, j) of distinct atoms that are not bonded, i above j, ordered by i and then by j,
// both ascending. Only the atom count and each atom's bonded partners below it are stored: the
// pairs of a molecule grow with the square of its atoms, these with the atoms and bonds.
class NonBondedPairs {
 public:
  // No atoms, no pairs.
  NonBondedPairs() = default;
  // `partners[a]` lists atoms bonded to atom a, in any order. A bond counts when either side
  // names it; repeats, an atom named as its own partner and indices at or beyond the atom count
  // change nothing.
  NonBondedPairs(std::size_t atom_count, const std::vector<std::vector<Index>>& partners);

  std::size_t atom_count() const { return atom_count_; }
  std::size_t size() const { return first_pair_.empty() ? 0 : first_pair_.back(); }
  bool empty() const { return size() == 0; }

  // The bonded partners of atom i below i, ascending: the gaps in the run of its pairs (i, 0) to
  // (i, i − 1).
  std::span<const Index> partners_below(Index i) const {
    return {partners_.data() + partner_start_[i], partners_.data() + partner_start_[i + 1]};
  }

  // Where the pairs of first atom i begin in the order of the list.
  std::size_t first_pair_of(Index i) const { return first_pair_[i]; }

  // The pair at the position in the order of the list; stops the program when out of range.
  Pair operator[](std::size_t position) const;

  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Pair;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = Pair;

    Iterator() = default;
    Pair operator*() const { return Pair{i_, j_}; }
    Iterator& operator++() {
      advance();
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      advance();
      return before;
    }
    friend bool operator==(const Iterator& a, const Iterator& b) {
      return a.i_ == b.i_ && a.j_ == b.j_;
    }

   private:
    friend class NonBondedPairs;
    Iterator(const NonBondedPairs* pairs, Index i, Index j) : pairs_(pairs), i_(i), j_(j) {}
    // Moves to the next j of row i that is no partner, or to the first pair of a later row.
    void advance();
    // From (i, j) as it stands, the first pair at or after it; rows end at j = i.
    void settle();

    const NonBondedPairs* pairs_ = nullptr;
    Index i_ = 0;
    Index j_ = 0;
    std::size_t next_partner_ = 0;  // into pairs_->partners_: the first partner of row i_ ≥ j_
  };

  Iterator begin() const;
  Iterator end() const { return Iterator(this, atom_count_, 0); }

 private:
  std::size_t atom_count_ = 0;
  std::vector<std::size_t> partner_start_;  // atom_count + 1 offsets into partners_
  std::vector<Index> partners_;             // each atom's partners below it, ascending
  std::vector<std::size_t> first_pair_;     // atom_count + 1 positions; the last is the size
};

}  // namespace varnu
