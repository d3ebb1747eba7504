#include "ff/dihedrals.hpp"

#include "platform/fatal.hpp"

namespace varnu::ff {

bool Torsion::same_atoms(std::vector<Index>) const { platform::fatal("not built yet"); }
double Torsion::force_constant() const { platform::fatal("not built yet"); }
double Torsion::energy(std::span<const Vec3>) const { platform::fatal("not built yet"); }
void Torsion::add_gradient(std::span<const Vec3>, std::span<Vec3>) const { platform::fatal("not built yet"); }
bool Inversion::same_atoms(std::vector<Index>) const { platform::fatal("not built yet"); }
double Inversion::force_constant() const { platform::fatal("not built yet"); }
double Inversion::energy(std::span<const Vec3>) const { platform::fatal("not built yet"); }
void Inversion::add_gradient(std::span<const Vec3>, std::span<Vec3>) const { platform::fatal("not built yet"); }

}  // namespace varnu::ff
