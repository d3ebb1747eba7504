/*
 * Gives atom pairs an equality and a hash that ignore order, measures distances, and stores
 * non-bonded pairs compactly. The constructor turns partner lists into per-atom runs of lower
 * bonded partners, plus a running count of pairs per row. Indexing searches that count for the row
 * and steps over partners, while the iterator walks rows with a cursor into the same runs.
 */
#include "pairs.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/index.hpp"

namespace varnu {

bool Pair::eq(const Pair& a, const Pair& b) {
  return std::min(a.i, a.j) == std::min(b.i, b.j) && std::max(a.i, a.j) == std::max(b.i, b.j);
}

// Hashing the lower index before the higher gives (i, j) and (j, i) one hash, as eq requires.
void Pair::hash(const Pair& pair, platform::SipHasher13& hasher) {
  hasher.write_u64(2);
  hasher.write_u64(std::min(pair.i, pair.j));
  hasher.write_u64(std::max(pair.i, pair.j));
}

double distance(Index i, Index j, std::span<const Vec3> coordinates) {
  const Vec3& a = platform::at(coordinates, i);
  const Vec3& b = platform::at(coordinates, j);
  const double dx = a[0] - b[0];
  const double dy = a[1] - b[1];
  const double dz = a[2] - b[2];
  return std::sqrt((dx * dx + dy * dy) + dz * dz);
}

NonBondedPairs::NonBondedPairs(std::size_t atom_count,
                               const std::vector<std::vector<Index>>& partners)
    : atom_count_(atom_count) {
  // Every bond once, as (higher, lower), whichever side named it.
  std::vector<std::pair<Index, Index>> bonds;
  for (Index a = 0; a < std::min(partners.size(), atom_count); ++a) {
    for (const Index b : partners[a]) {
      if (b < atom_count && b != a) bonds.emplace_back(std::max(a, b), std::min(a, b));
    }
  }
  std::sort(bonds.begin(), bonds.end());
  // A bond named from both sides appears twice after sorting; unique keeps one.
  bonds.erase(std::unique(bonds.begin(), bonds.end()), bonds.end());

  partners_.reserve(bonds.size());
  partner_start_.reserve(atom_count + 1);
  first_pair_.reserve(atom_count + 1);
  std::size_t next = 0;
  std::size_t pairs = 0;
  for (Index i = 0; i < atom_count; ++i) {
    partner_start_.push_back(partners_.size());
    first_pair_.push_back(pairs);
    // Sorted by higher atom, each row's bonds form one block, lower partners ascending.
    for (; next < bonds.size() && bonds[next].first == i; ++next) {
      partners_.push_back(bonds[next].second);
    }
    // Row i offers j = 0 to i − 1, less its partners: three atoms with bond 2–0 give rows of 0, 1
    // and 1 pairs, size 2.
    pairs += i - (partners_.size() - partner_start_.back());
  }
  partner_start_.push_back(partners_.size());
  first_pair_.push_back(pairs);
}

Pair NonBondedPairs::operator[](std::size_t position) const {
  if (position >= size()) [[unlikely]] {
    platform::index_out_of_range(size(), position, platform::SourceLocation::current());
  }
  // The last row that begins at or before the position holds it.
  const auto row = std::upper_bound(first_pair_.begin(), first_pair_.end(), position) - 1;
  // There first_pair_ is 0, 0, 1, 2, so position 1 lands in row 2 at offset 0, and partner 0
  // pushes j to 1, giving (2, 1).
  const auto i = static_cast<Index>(row - first_pair_.begin());
  // The offset-th atom below i that is no partner: each partner at or below it pushes it on.
  Index j = position - *row;
  for (const Index p : partners_below(i)) {
    if (p > j) break;
    ++j;
  }
  return Pair{i, j};
}

NonBondedPairs::Iterator NonBondedPairs::begin() const {
  Iterator it(this, 0, 0);
  it.next_partner_ = 0;
  it.settle();
  return it;
}

void NonBondedPairs::Iterator::advance() {
  ++j_;
  settle();
}

void NonBondedPairs::Iterator::settle() {
  const NonBondedPairs& p = *pairs_;
  while (i_ < p.atom_count_) {
    const std::size_t row_end = p.partner_start_[i_ + 1];
    while (next_partner_ < row_end && p.partners_[next_partner_] < j_) ++next_partner_;
    while (next_partner_ < row_end && p.partners_[next_partner_] == j_) {
      ++j_;
      ++next_partner_;
    }
    // Otherwise the row is spent and the next starts at j = 0.
    if (j_ < i_) return;
    ++i_;
    j_ = 0;
    next_partner_ = p.partner_start_[i_];
  }
  // This makes the iterator equal end().
  j_ = 0;
}

}  // namespace varnu
