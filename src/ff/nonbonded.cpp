#include "ff/nonbonded.hpp"

#include "platform/fatal.hpp"

namespace varnu::ff {

bool LennardJones::same_atoms(std::vector<Index>) const { platform::fatal("not built yet"); }
double LennardJones::force_constant() const { platform::fatal("not built yet"); }
double LennardJones::energy(std::span<const Vec3>) const { platform::fatal("not built yet"); }
void LennardJones::add_gradient(std::span<const Vec3>, std::span<Vec3>) const { platform::fatal("not built yet"); }
bool Repulsion::same_atoms(std::vector<Index>) const { platform::fatal("not built yet"); }
double Repulsion::force_constant() const { platform::fatal("not built yet"); }
double Repulsion::energy(std::span<const Vec3>) const { platform::fatal("not built yet"); }
void Repulsion::add_gradient(std::span<const Vec3>, std::span<Vec3>) const { platform::fatal("not built yet"); }

}  // namespace varnu::ff
