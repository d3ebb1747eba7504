/*
 * Tests the UFF parameter functions and the force-field builder: bond lengths and force constants,
 * angle constants and Fourier coefficients, torsion and inversion parameters by type, and the list
 * of terms a UffForceField constructor produces for small hand-built molecules. Molecules come
 * from hand_molecule as element numbers, coordinates and bond lists. The builder's output is
 * checked through term_kinds, a one-letter-per-term string, and through terms_of, which extracts
 * the terms of one alternative. add_torsions and add_inversions are also called directly with atom
 * types the test picks, so each parameter rule can be tried on a fixed geometry.
 */
#include "ff/uff/core.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "ff/angles.hpp"
#include "ff/bonds.hpp"
#include "ff/dihedrals.hpp"
#include "ff/nonbonded.hpp"
#include "ff/uff/uff_fixtures.hpp"
#include "support.hpp"

namespace varnu::ff::uff {
namespace {

using connectivity::BondOrder;
using testing::by_name;
using testing::hand_molecule;

constexpr double PI = 3.141592653589793;

// Copies out every term holding alternative T, in list order; get_if yields null for any other
// alternative, so those terms are skipped. The result can be empty, and the tests index it only
// after checking the term string or the size.
template <class T>
std::vector<T> terms_of(const TermList& terms) {
  std::vector<T> found;
  for (std::size_t n = 0; n < terms.size(); ++n) {
    const Term term = terms[n];
    if (const auto* t = std::get_if<T>(&term)) found.push_back(*t);
  }
  return found;
}

// A letter per term in list order: b bond, p periodic angle, f Fourier angle, t torsion,
// i inversion, v van der Waals.
std::string term_kinds(const TermList& terms) {
  std::string kinds;
  // The letter is chosen by the variant's alternative index, so the letters in the string must
  // follow the order of Term's alternatives.
  for (std::size_t n = 0; n < terms.size(); ++n) kinds += "bpftivr"[terms[n].index()];
  return kinds;
}

// Carbon sits at the origin and the hydrogens at alternating cube corners (±0.63 on each axis),
// which is a regular tetrahedron with C–H about 1.09 Å. All four bonds run from atom 0.
Molecule methane() {
  return hand_molecule({6, 1, 1, 1, 1},
                       {{0.0, 0.0, 0.0},
                        {0.63, 0.63, 0.63},
                        {-0.63, -0.63, 0.63},
                        {-0.63, 0.63, -0.63},
                        {0.63, -0.63, -0.63}},
                       {{0, 1}, {0, 2}, {0, 3}, {0, 4}});
}

TEST(UffParameters, BondLengthAndForceConstant) {
  // C_3-H_: no order correction, a small electronegativity correction that lengthens the bond.
  const double r_ch = bond_length(by_name("C_3"), by_name("H_"), 1.0);
  EXPECT_NEAR(r_ch, 1.1125802079816742, 1e-14);
  // The lengthening shows as a result above 0.757 + 0.354 = 1.111.
  EXPECT_GT(r_ch, 0.757 + 0.354);
  EXPECT_NEAR(bond_force_constant(by_name("C_3"), by_name("H_"), r_ch), 2492.220724946312, 1e-9);

  // Aromatic C_R-C_R: the order correction shortens it, electronegativities cancel.
  const double r_cc = bond_length(by_name("C_R"), by_name("C_R"), 1.5);
  EXPECT_NEAR(r_cc, 1.379256405400789, 1e-14);
  EXPECT_NEAR(bond_force_constant(by_name("C_R"), by_name("C_R"), r_cc), 1395.4289082863863, 1e-9);
}

// 1.91061 rad is the tetrahedral angle, with cos θ0 ≈ −1/3. The expected fractions 9/32, 3/8 and
// 11/32 are the exact values for that cosine, and the 1e-4 tolerance absorbs the rounding of the
// angle.
TEST(UffParameters, TetrahedralAngleConstantAndFourierCoefficients) {
  const double r_ch = bond_length(by_name("C_3"), by_name("H_"), 1.0);
  EXPECT_NEAR(angle_force_constant(1.91061, r_ch, r_ch, 1.912, 1.912), 218.03433827771042, 1e-9);
  const FourierCoefficients c = fourier_coefficients(1.91061);
  EXPECT_NEAR(c.c2, 9.0 / 32.0, 1e-4);
  EXPECT_NEAR(c.c1, 3.0 / 8.0, 1e-4);
  EXPECT_NEAR(c.c0, 11.0 / 32.0, 1e-4);
}

// Methane has no four-atom chain, so it gets no torsions, and an sp3 carbon gets no inversion.
// Five atoms give ten pairs; dropping the four bonded ones leaves six H–H van der Waals terms, so
// every v term carries the same parameters.
TEST(UffForceFieldBuild, MethaneGetsBondsFourierAnglesAndVanDerWaals) {
  const Molecule m = methane();
  const UffForceField ff(m);
  ASSERT_EQ(ff.atom_types.size(), 5u);
  EXPECT_EQ(ff.atom_types[0].name, "C_3");
  EXPECT_EQ(ff.atom_types[0].geometry, Geometry::Tetrahedral);
  EXPECT_EQ(term_kinds(ff.terms), "bbbbffffffvvvvvv");
  // Before any evaluation the gradient buffer already holds one entry per atom and the stored
  // energy is zero.
  EXPECT_EQ(ff.gradient_.size(), 5u);
  EXPECT_EQ(ff.energy_, 0.0);

  for (const HarmonicBond& b : terms_of<HarmonicBond>(ff.terms)) {
    EXPECT_NEAR(b.r0, 1.1125802079816742, 1e-14);
    EXPECT_NEAR(b.k, 2492.220724946312, 1e-9);
    // The key is unordered.
    EXPECT_EQ(ff.bond_lengths.at(Pair{b.i, b.j}), b.r0);
    EXPECT_EQ(ff.bond_lengths.at(Pair{b.j, b.i}), b.r0);
  }
  for (const FourierAngle& a : terms_of<FourierAngle>(ff.terms)) {
    // Every H–C–H angle has carbon 0 as its apex.
    EXPECT_EQ(a.j(), 0u);
    EXPECT_NEAR(a.k_theta, 218.03433827771042, 1e-9);
    EXPECT_NEAR(a.c2, 9.0 / 32.0, 1e-4);
  }
  for (const LennardJones& v : terms_of<LennardJones>(ff.terms)) {
    EXPECT_DOUBLE_EQ(v.x, 0.354);
    EXPECT_DOUBLE_EQ(v.d, 0.105);
  }
}

// For CO2 the single van der Waals term is the O–O pair, the only pair that is not bonded. In
// formaldehyde the three v terms are the O–H and H–H pairs around the carbon, and the star-shaped
// bond graph has no dihedrals.
TEST(UffForceFieldBuild, AngleTermFollowsTheCentresGeometry) {
  {
    // Carbon dioxide: a linear centre.
    const Molecule m =
        hand_molecule({8, 6, 8}, {{-1.16, 0.0, 0.0}, {0.0, 0.0, 0.0}, {1.16, 0.0, 0.0}},
                      {{0, 1, BondOrder::Double}, {1, 2, BondOrder::Double}});
    const UffForceField ff(m);
    EXPECT_EQ(ff.atom_types[1].geometry, Geometry::Linear);
    EXPECT_EQ(term_kinds(ff.terms), "bbpv");
    EXPECT_EQ(terms_of<PeriodicAngle>(ff.terms)[0].n, 4.0);
  }
  {
    // Formaldehyde: a trigonal planar centre, three angles and one inversion.
    const Molecule m = hand_molecule(
        {6, 8, 1, 1}, {{0.0, 0.0, 0.0}, {1.2, 0.0, 0.0}, {-0.55, 0.95, 0.0}, {-0.55, -0.95, 0.0}},
        {{0, 1, BondOrder::Double}, {0, 2}, {0, 3}});
    const UffForceField ff(m);
    EXPECT_EQ(ff.atom_types[0].name, "C_2");
    EXPECT_EQ(term_kinds(ff.terms), "bbbpppivvv");
    for (const PeriodicAngle& a : terms_of<PeriodicAngle>(ff.terms)) EXPECT_EQ(a.n, 3.0);
  }
}

// The angle term is built as if θ0 were π, so a periodic term with n = 4 replaces the Fourier one
// and its constant stays finite.
TEST(UffForceFieldBuild, StraightNaturalAngleOnTheFourierPathIsTreatedAsLinear) {
  // A two-neighbour nitrogen at a straight angle is typed N_1 (theta0 = π) with the geometry Bent;
  // Fourier coefficients would be of the order of 1e31 there.
  const Molecule m = hand_molecule({1, 7, 1}, {{-1.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, {1.0, 0.0, 0.0}},
                                   {{0, 1}, {1, 2}});
  const UffForceField ff(m);
  EXPECT_EQ(ff.atom_types[1].name, "N_1");
  EXPECT_EQ(ff.atom_types[1].geometry, Geometry::Bent);
  const auto angles = terms_of<PeriodicAngle>(ff.terms);
  ASSERT_EQ(angles.size(), 1u);
  EXPECT_EQ(angles[0].n, 4.0);
  const double r = ff.bond_lengths.at(Pair{0, 1});
  // The test uses exact equality, so the builder must pass the same arguments: π and the stored
  // N–H length for both legs.
  EXPECT_EQ(angles[0].k_theta, angle_force_constant(PI, r, r, 1.912, 1.912));
  EXPECT_TRUE(std::isfinite(angles[0].k_theta));
  EXPECT_TRUE(terms_of<FourierAngle>(ff.terms).empty());
}

// A lone atom yields no terms, yet energy and gradient still work: the energy is zero and the
// gradient is one zero vector. Three unbonded carbons give only the three pairwise van der Waals
// terms.
TEST(UffForceFieldBuild, DegenerateMolecules) {
  {
    const Molecule m = hand_molecule({6}, {{0.0, 0.0, 0.0}}, {});
    UffForceField ff(m);
    EXPECT_TRUE(ff.terms.empty());
    EXPECT_EQ(ff.energy(m.coordinates), 0.0);
    EXPECT_EQ(ff.energy_, 0.0);
    const auto g = ff.gradient(m.coordinates);
    ASSERT_EQ(g.size(), 1u);
    EXPECT_EQ(g[0], (Vec3{0.0, 0.0, 0.0}));
  }
  {
    const Molecule m =
        hand_molecule({6, 6, 6}, {{0.0, 0.0, 0.0}, {5.0, 0.0, 0.0}, {0.0, 5.0, 0.0}}, {});
    const UffForceField ff(m);
    EXPECT_EQ(term_kinds(ff.terms), "vvv");
  }
}

// The angles are inserted by hand without matching bonds, so the builder finds no stored length
// for a leg and stops fatally. In 1-2-3 the first leg is missing; in 0-2-3 only the second is,
// which shows the i–j leg is looked up before the j–k leg.
TEST(UffForceFieldBuild, MissingLegLengthStops) {
  Molecule m = methane();
  m.angles.insert({1, 2, 3});  // no bond 1-2
  EXPECT_FATAL(UffForceField{m}, "Failed to get r_ij");
  Molecule n = methane();
  n.angles.insert({0, 2, 3});  // bond 0-2 exists, 2-3 does not
  EXPECT_FATAL(UffForceField{n}, "Failed to get r_jk");
}

// resonant = 10(1 + 4.18 ln 1.5) ≈ 26.95 is the barrier for bond order 1.5, and order 2 gives 10(1
// + 4.18 ln 2) ≈ 38.97. A mixed sp3 pair takes the geometric mean of the two sp3 barriers. An
// sp2–sp3 pair gets n = 6, φ0 = 0, v = 10 in either order, and C_R–N_R keeps the 1.5 barrier with
// n = 6. Centres typed sp1 or hydrogen give all zeros.
TEST(UffTorsionParameters, ByHybridisationAndGroup) {
  struct Case {
    std::string_view j, k;
    double n, phi0, v;
  };
  const double resonant = 10.0 * (1.0 + 4.18 * std::log(1.5));
  const Case cases[] = {
      {"C_3", "C_3", 3.0, PI, 2.119},
      {"O_3", "O_3", 2.0, 1.0471975511965976, 0.018},
      {"C_3", "O_3", 3.0, PI, std::sqrt(2.119 * 0.018)},
      {"C_R", "C_R", 2.0, PI, resonant},
      {"C_2", "C_2", 2.0, PI, 10.0 * (1.0 + 4.18 * std::log(2.0))},
      {"C_2", "C_3", 6.0, 0.0, 10.0},
      {"C_3", "C_2", 6.0, 0.0, 10.0},
      {"C_R", "N_R", 6.0, 0.0, resonant},
      {"C_3", "C_1", 0.0, 0.0, 0.0},
      {"H_", "C_3", 0.0, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    const TorsionParameters p = torsion_parameters(by_name(c.j), by_name(c.k));
    SCOPED_TRACE(std::string(c.j) + "/" + std::string(c.k));
    EXPECT_EQ(p.n, c.n);
    EXPECT_EQ(p.phi0, c.phi0);
    EXPECT_NEAR(p.v, c.v, 1e-12);
    EXPECT_EQ(p.type_j.name, c.j);
    EXPECT_EQ(p.type_k.name, c.k);
  }
  // The group-16 check takes an element symbol, not a type name.
  EXPECT_TRUE(is_group_16("Se"));
  EXPECT_FALSE(is_group_16("C"));
}

// Four carbons in a zig-zag chain 0-1-2-3, or with 0-1-2 straight.
Molecule chain(bool straight) {
  // In the straight case atom 0 lies on the x axis with atoms 1 and 2, so the angle 0-1-2 is
  // exactly π.
  const Vec3 first = straight ? Vec3{-1.5, 0.0, 0.0} : Vec3{-0.5, 1.4, 0.0};
  return hand_molecule({6, 6, 6, 6}, {first, {0.0, 0.0, 0.0}, {1.5, 0.0, 0.0}, {2.0, 1.4, 0.3}},
                       {{0, 1}, {1, 2}, {2, 3}});
}

// add_torsions gets types chosen per case, not typed from the geometry. A metal type at either
// centre, or a straight 0-1-2 angle, yields no term. An sp3–sp1 centre pair still yields one term
// whose parameters are all zero. When a term is made, its atoms follow the molecule's one dihedral
// in order.
TEST(UffTorsionStep, TermsForPBlockCentresOffTheLine) {
  struct Case {
    const char* what;
    bool straight;
    std::string_view centre_j, centre_k;
    std::size_t count;
    double n;
  };
  const Case cases[] = {
      {"sp3-sp3", false, "C_3", "C_3", 1, 3.0},
      {"sp3-sp, zero parameters kept", false, "C_3", "C_1", 1, 0.0},
      {"metal centre", false, "Fe6+2", "C_3", 0, 0.0},
      {"metal second centre", false, "C_3", "Fe6+2", 0, 0.0},
      {"straight first angle", true, "C_3", "C_3", 0, 0.0},
  };
  for (const Case& c : cases) {
    const Molecule m = chain(c.straight);
    const std::vector<UffAtomType> types{by_name("C_3"), by_name(c.centre_j), by_name(c.centre_k),
                                         by_name("C_3")};
    TermList terms;
    add_torsions(m, types, terms);
    ASSERT_EQ(terms.size(), c.count) << c.what;
    if (c.count == 0) continue;
    const auto t = std::get<Torsion>(terms[0]);
    const connectivity::Dihedral& d = *m.dihedrals.begin();
    EXPECT_EQ((std::array{t.i, t.j, t.k, t.l}), (std::array{d.i, d.j, d.k, d.l})) << c.what;
    EXPECT_EQ(t.n, c.n) << c.what;
  }
}

// A centre 0 with three neighbours in a plane.
Molecule planar_centre() {
  // This is the formaldehyde geometry, but every bond is listed as single.
  return hand_molecule({6, 8, 1, 1},
                       {{0.0, 0.0, 0.0}, {1.2, 0.0, 0.0}, {-0.55, 0.95, 0.0}, {-0.55, -0.95, 0.0}},
                       {{0, 1}, {0, 2}, {0, 3}});
}

// The centre type and neighbour 1's type vary per case. A C_2 or C_R centre gets k_omega 50 when
// neighbour 1 is O_2 and 6 otherwise, both with coefficients 1, −1, 0. The phosphorus types get
// their own constant and coefficients, and the listed nitrogen, boron and arsenic types get no
// term. At most one term is made, and it sits on centre 0.
TEST(UffInversionStep, ParametersByCentreType) {
  struct Case {
    std::string_view centre, neighbour;
    bool made;
    double k_omega, c0, c1, c2;
  };
  const Case cases[] = {
      {"C_2", "O_2", true, 50.0, 1.0, -1.0, 0.0},
      {"C_2", "O_1", true, 6.0, 1.0, -1.0, 0.0},
      {"C_R", "C_R", true, 6.0, 1.0, -1.0, 0.0},
      {"C_R", "O_2", true, 50.0, 1.0, -1.0, 0.0},
      {"P_3+3", "H_", true, 1.08449, 12.08079, -3.72982, -11.93509},
      {"P_3+q", "H_", true, 1.08449, 12.08079, -3.72982, -11.93509},
      {"N_3", "H_", false, 0, 0, 0, 0},
      {"N_R", "H_", false, 0, 0, 0, 0},
      {"B_2", "H_", false, 0, 0, 0, 0},
      {"As3+3", "H_", false, 0, 0, 0, 0},
  };
  const Molecule m = planar_centre();
  const std::vector<Atom> atoms = m.atoms();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.centre) + " next to " + std::string(c.neighbour));
    const std::vector<UffAtomType> types{by_name(c.centre), by_name(c.neighbour), by_name("H_"),
                                         by_name("H_")};
    TermList terms;
    add_inversions(m, atoms, types, terms);
    ASSERT_EQ(terms.size(), c.made ? 1u : 0u);
    if (!c.made) continue;
    const auto t = std::get<Inversion>(terms[0]);
    EXPECT_EQ(t.i, 0u);
    EXPECT_EQ(t.k_omega, c.k_omega);
    EXPECT_EQ(t.c0, c.c0);
    EXPECT_EQ(t.c1, c.c1);
    EXPECT_EQ(t.c2, c.c2);
  }
  for (std::string_view centre : {"S_2", "O_2"}) {
    const std::vector<UffAtomType> types{by_name(centre), by_name("H_"), by_name("H_"),
                                         by_name("H_")};
    TermList terms;
    EXPECT_FATAL(add_inversions(m, atoms, types, terms), "not yet implemented");
  }
}

// Atom 0 of element z with three hydrogens along the axes, all angles exactly π/2.
Molecule right_angle_pyramid(std::uint64_t z) {
  return hand_molecule({z, 1, 1, 1},
                       {{0.0, 0.0, 0.0}, {1.4, 0.0, 0.0}, {0.0, 1.4, 0.0}, {0.0, 0.0, 1.4}},
                       {{0, 1}, {0, 2}, {0, 3}});
}

// Phosphorus at right angles is typed P_3+3. It gets three Fourier angles, one inversion with the
// phosphorus constant from the table above, and three H–H van der Waals terms.
TEST(UffForceFieldBuild, PyramidalPhosphorusAndSulfurCentres) {
  const UffForceField ff(right_angle_pyramid(15));
  EXPECT_EQ(ff.atom_types[0].name, "P_3+3");
  EXPECT_EQ(term_kinds(ff.terms), "bbbfffivvv");
  EXPECT_EQ(terms_of<Inversion>(ff.terms)[0].k_omega, 1.08449);

  EXPECT_FATAL(UffForceField{right_angle_pyramid(16)}, "not yet implemented");
}

}  // namespace
}  // namespace varnu::ff::uff
