#include "coordinates.hpp"

#include "molecule.hpp"
#include "platform/fatal.hpp"

namespace varnu {

double angle(Index, Index, Index, std::span<const Vec3>) { platform::fatal("not built yet"); }
bool Molecule::is_linear(Index, Index, Index) const { platform::fatal("not built yet"); }
platform::Result<Vec3> parse_coordinates(std::optional<std::string_view>,
                                         std::optional<std::string_view>,
                                         std::optional<std::string_view>) { platform::fatal("not built yet"); }

}  // namespace varnu
