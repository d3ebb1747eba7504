// Molecules with exactly collinear bonded atoms, and nitrogens with a straight natural angle, are
// optimised to finite coordinates instead of NaN.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ff/uff/core.hpp"
#include "molecule.hpp"
#include "opt/sd.hpp"
#include "support.hpp"

namespace varnu::ff::uff {
namespace {

// Each case is a name plus the atom lines of an XYZ file; the count and title lines are prepended
// when the file is written.
struct Case {
  const char* name;
  const char* atom_lines;
};

// Every case holds an exactly collinear bonded triple: CO2 on the z axis or on the body diagonal
// (O at ±(0.7, 0.7, 0.7)), H–C–N, the acetylene chain, C–C–N on z, and the three azide nitrogens
// and diazomethane's C–N–N on x.
const Case CASES[] = {
    {"CO2 on an axis", "C 0 0 0\nO 0 0 1.20\nO 0 0 -1.20\n"},
    {"CO2 on a diagonal", "C 0 0 0\nO 0.7 0.7 0.7\nO -0.7 -0.7 -0.7\n"},
    {"HCN", "H 0 0 -1.066\nC 0 0 0\nN 0 0 1.156\n"},
    {"acetylene", "H 0 0 -1.663\nC 0 0 -0.603\nC 0 0 0.603\nH 0 0 1.663\n"},
    {"acetonitrile",
     "C 0 0 -1.46\nC 0 0 0\nN 0 0 1.157\nH 1.03 0 -1.82\nH -0.515 0.892 -1.82\n"
     "H -0.515 -0.892 -1.82\n"},
    {"methyl azide",
     "N 0 0 0\nN 1.24 0 0\nN 2.37 0 0\nC -0.62 1.33 0\nH -1.70 1.2 0\nH -0.3 1.85 0.89\n"
     "H -0.3 1.85 -0.89\n"},
    {"diazomethane", "C 0 0 0\nN 1.30 0 0\nN 2.43 0 0\nH -0.55 0.94 0\nH -0.55 -0.94 0\n"},
};

// For each case the starting energy must be finite. After optimising, every coordinate must be
// finite, at least one must differ exactly from the start, and the final energy must be finite.
// The same file name is overwritten for each case.
TEST(LinearMolecules, OptimiseToFiniteCoordinates) {
  testing::ScratchDir dir;
  for (const Case& c : CASES) {
    const auto path = dir.write("molecule.xyz", std::string("0\n\n") + c.atom_lines);
    Molecule molecule = Molecule::from_xyz_file(path.string());
    UffForceField forcefield(molecule);
    const Coordinates start = molecule.coordinates;
    EXPECT_TRUE(std::isfinite(forcefield.energy(molecule.coordinates))) << c.name;
    opt::optimise(molecule, forcefield);
    bool moved = false;
    for (std::size_t a = 0; a < start.size(); ++a) {
      for (int k = 0; k < 3; ++k) {
        ASSERT_TRUE(std::isfinite(molecule.coordinates[a][k])) << c.name << " atom " << a;
        moved = moved || molecule.coordinates[a][k] != start[a][k];
      }
    }
    EXPECT_TRUE(moved) << c.name << " was not optimised at all";
    EXPECT_TRUE(std::isfinite(forcefield.energy(molecule.coordinates))) << c.name;
  }
}

}  // namespace
}  // namespace varnu::ff::uff
