#include "ff/bonds.hpp"

#include "platform/fatal.hpp"

namespace varnu::ff {

bool HarmonicBond::same_atoms(std::vector<Index>) const { platform::fatal("not built yet"); }
double HarmonicBond::force_constant() const { platform::fatal("not built yet"); }
double HarmonicBond::energy(std::span<const Vec3>) const { platform::fatal("not built yet"); }
void HarmonicBond::add_gradient(std::span<const Vec3>, std::span<Vec3>) const { platform::fatal("not built yet"); }

}  // namespace varnu::ff
