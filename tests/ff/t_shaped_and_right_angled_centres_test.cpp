// Centres with three neighbours where two bonds lie on one line (T-shaped) or all three bonds are
// at right angles: hand-built and template geometries have these shapes, and they optimise to
// finite coordinates under both force fields.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "ff/rb/core.hpp"
#include "ff/uff/core.hpp"
#include "molecule.hpp"
#include "opt/sd.hpp"
#include "platform/keyed.hpp"
#include "support.hpp"

namespace varnu::ff {
namespace {

struct Case {
  const char* name;
  const char* atom_lines;
};

const Case CASES[] = {
    {"T-shaped PH3", "P 0 0 0\nH 1.42 0 0\nH -1.42 0 0\nH 0 1.42 0\n"},
    {"T-shaped CH2O", "C 0 0 0\nO 1.2 0 0\nH -1.09 0 0\nH 0 1.09 0\n"},
    {"right-angled PH3", "P 0 0 0\nH 1.42 0 0\nH 0 1.42 0\nH 0 0 1.42\n"},
};

std::unique_ptr<ForceField> make(const std::string& name, const Molecule& molecule) {
  if (name == "UFF") return std::make_unique<uff::UffForceField>(molecule);
  return std::make_unique<rb::RbForceField>(molecule);
}

TEST(TShapedAndRightAngledCentres, OptimiseToFiniteCoordinates) {
  testing::ScratchDir dir;
  // The hash keys decide the order of the centre's neighbours, and with it which bond's part of
  // the inversion term meets the line or the normal.
  const platform::HashKeys keys[] = {{1, 2}, {0xdeadbeef, 7}, {~0ull, 0x123456789}, {42, 43}};
  for (const Case& c : CASES) {
    const auto path = dir.write("molecule.xyz", std::string("4\n\n") + c.atom_lines);
    for (const std::string forcefield_name : {"UFF", "RB"}) {
      for (const platform::HashKeys& key : keys) {
        SCOPED_TRACE(std::string(c.name) + " under " + forcefield_name);
        platform::seed_hash_keys(key);
        Molecule molecule = Molecule::from_xyz_file(path.string());
        const std::unique_ptr<ForceField> forcefield = make(forcefield_name, molecule);
        EXPECT_TRUE(std::isfinite(forcefield->energy(molecule.coordinates)));
        opt::optimise(molecule, *forcefield);
        for (std::size_t a = 0; a < molecule.coordinates.size(); ++a) {
          for (int k = 0; k < 3; ++k) {
            ASSERT_TRUE(std::isfinite(molecule.coordinates[a][k])) << "atom " << a;
          }
        }
        EXPECT_TRUE(std::isfinite(forcefield->energy(molecule.coordinates)));
      }
    }
  }
}

}  // namespace
}  // namespace varnu::ff
