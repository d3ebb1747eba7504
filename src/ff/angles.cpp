#include "ff/angles.hpp"

#include "platform/fatal.hpp"

namespace varnu::ff {

bool PeriodicAngle::same_atoms(std::vector<Index>) const { platform::fatal("not built yet"); }
double PeriodicAngle::force_constant() const { platform::fatal("not built yet"); }
double PeriodicAngle::energy(std::span<const Vec3>) const { platform::fatal("not built yet"); }
void PeriodicAngle::add_gradient(std::span<const Vec3>, std::span<Vec3>) const { platform::fatal("not built yet"); }
bool FourierAngle::same_atoms(std::vector<Index>) const { platform::fatal("not built yet"); }
double FourierAngle::force_constant() const { platform::fatal("not built yet"); }
double FourierAngle::energy(std::span<const Vec3>) const { platform::fatal("not built yet"); }
void FourierAngle::add_gradient(std::span<const Vec3>, std::span<Vec3>) const { platform::fatal("not built yet"); }
bool same_atom_set(const AngleTerm&, std::vector<Index>) { platform::fatal("not built yet"); }

}  // namespace varnu::ff
