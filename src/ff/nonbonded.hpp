#pragma once
// Terms between non-bonded atoms: the records `LennardJones` and `Repulsion`, and the blocks that
// stand for one such term on every non-bonded pair of a molecule.
//
// Each formula is written once (pair_formulas-inl.hpp), as a template over the number type. The
// records and the blocks' scalar and lane loops all call it, so they agree bit for bit.

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "coordinates.hpp"
#include "ff/energy_term.hpp"
#include "pairs.hpp"
#include "platform/index.hpp"

namespace varnu::ff {

// base^exponent by repeated squaring over the bits of |exponent| from 1.0 (base itself for an odd
// exponent), the reciprocal of the result for a negative exponent: the power of `Repulsion`.
double integer_power(double base, std::int64_t exponent);

// 12-6 van der Waals term, E = d((x/r)¹² - 2(x/r)⁶).
class LennardJones final : public EnergyTerm {
 public:
  LennardJones(Index i, Index j, double x, double d) : i(i), j(j), x(x), d(d) {}

  bool same_atoms(std::vector<Index> atoms) const override;
  double force_constant() const override;

  double energy(std::span<const Vec3> coordinates) const override;
  void add_gradient(std::span<const Vec3> coordinates, std::span<Vec3> gradient) const override;

  Index i;
  Index j;
  double x;
  double d;
};

// Inverse-power repulsion, E = c / rⁿ.
class Repulsion final : public EnergyTerm {
 public:
  Repulsion(Index i, Index j, double c, std::int32_t n) : i(i), j(j), c(c), n(n) {}

  bool same_atoms(std::vector<Index> atoms) const override;
  double force_constant() const override;

  double energy(std::span<const Vec3> coordinates) const override;
  void add_gradient(std::span<const Vec3> coordinates, std::span<Vec3> gradient) const override;

  Index i;
  Index j;
  double c;
  std::int32_t n;
};

// The positions and gradient rows of a block's atoms, one array per axis, so that the atoms that
// a row of pairs meets load as whole vectors. Filled on every evaluation; the buffers are made
// with the block, so evaluation allocates nothing.
struct PairWorkspace {
  explicit PairWorkspace(std::size_t atoms)
      : x(atoms), y(atoms), z(atoms), gx(atoms), gy(atoms), gz(atoms) {}
  std::vector<double> x, y, z;
  std::vector<double> gx, gy, gz;
};

// The widest loop this processor runs: 4 with AVX2, else 2 on x86-64, else 1.
std::size_t widest_pair_loop();

// What the two blocks share: the pairs, the workspace, and evaluation through the loops of the
// widest width, or through each term's own checked functions where the coordinates or the
// gradient lack a row for some atom (so a run stops at the same term with the same message as a
// walk over the terms would). `Block` provides `term(position)` and its loops (nonbonded.cpp).
template <class Block>
class PairBlock {
 public:
  std::size_t size() const { return pairs_.size(); }
  const NonBondedPairs& pairs() const { return pairs_; }

  // total + the energy of each term, in order.
  double energy(std::span<const Vec3> coordinates, double total) const {
    return energy_with(widest_pair_loop(), coordinates, total);
  }
  void add_gradient(std::span<const Vec3> coordinates, std::span<Vec3> gradient) const {
    add_gradient_with(widest_pair_loop(), coordinates, gradient);
  }

  // The same through the loops of one width (tests compare them): 1, 2, or 4 where the processor
  // has AVX2.
  double energy_with(std::size_t width, std::span<const Vec3> coordinates, double total) const;
  void add_gradient_with(std::size_t width, std::span<const Vec3> coordinates,
                         std::span<Vec3> gradient) const;

 protected:
  explicit PairBlock(NonBondedPairs pairs)
      : pairs_(std::move(pairs)), workspace_(pairs_.atom_count()) {}

 private:
  NonBondedPairs pairs_;
  mutable PairWorkspace workspace_;
};

// One `LennardJones` term on every pair of a `NonBondedPairs`, in the order of the pairs. x and d
// depend only on the two atoms' parameter kinds and come from a table made once per kind pair.
//
// For the loops, the block also lays the table out as columns: column k holds, at position j, the
// parameters of a first atom of kind k with second atom j (x, d, and the powers 12x⁶ and 12x¹²
// that the gradient takes ready-made), so that they load along a run of second atoms as whole
// vectors, as the positions do. That takes kinds × atoms × 32 bytes, linear in the atoms since the
// kinds are bounded by the type table; past `COLUMN_BYTES` (64 MiB: ten kinds at 200,000 atoms)
// the block keeps only the table, and the loops take each pair's entry through its second atom's
// kind.
class LennardJonesBlock : public PairBlock<LennardJonesBlock> {
 public:
  struct Parameters {
    double x;
    double d;
  };

  static constexpr std::size_t COLUMN_BYTES = std::size_t{64} << 20;

  // `kinds[a]` is atom a's kind (below `kind_count`); `table[k * kind_count + l]` the parameters
  // for a first atom of kind k and a second of kind l. Columns are made when they take at most
  // `column_bytes`.
  //
  // The loops read kinds and table entries unchecked, so the constructor stops the program when
  // they do not fit: an atom of the pairs without a kind, a kind at or past `kind_count`, or a
  // table of fewer than kind_count² entries. Kinds past the atoms and entries past kind_count²
  // are never read.
  LennardJonesBlock(NonBondedPairs pairs, std::vector<std::uint32_t> kinds, std::size_t kind_count,
                    std::vector<Parameters> table, std::size_t column_bytes = COLUMN_BYTES);

  // The term at the position, as a record.
  LennardJones term(std::size_t position) const;

  const std::vector<std::uint32_t>& kinds() const { return kinds_; }
  std::size_t kind_count() const { return kind_count_; }
  const std::vector<Parameters>& table() const { return table_; }

  bool has_columns() const { return !columns_.empty(); }
  // Kind k's column at 4k · atoms: x of every second atom, then d, 12x⁶ and 12x¹² of every one.
  const std::vector<double>& columns() const { return columns_; }

 private:
  std::vector<std::uint32_t> kinds_;
  std::size_t kind_count_;
  std::vector<Parameters> table_;
  std::vector<double> columns_;
};

// One `Repulsion` term with the same c and n on every pair of a `NonBondedPairs`.
class RepulsionBlock : public PairBlock<RepulsionBlock> {
 public:
  RepulsionBlock(NonBondedPairs pairs, double c, std::int32_t n)
      : PairBlock(std::move(pairs)), c_(c), n_(n) {}

  Repulsion term(std::size_t position) const;

  double c() const { return c_; }
  std::int32_t n() const { return n_; }

 private:
  double c_;
  std::int32_t n_;
};

extern template class PairBlock<LennardJonesBlock>;
extern template class PairBlock<RepulsionBlock>;

}  // namespace varnu::ff
