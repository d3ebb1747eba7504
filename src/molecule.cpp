#include "molecule.hpp"

#include "platform/fatal.hpp"

namespace varnu {

Molecule Molecule::from_xyz_file(std::string_view) { platform::fatal("not built yet"); }
std::vector<Atom> Molecule::atoms() const { platform::fatal("not built yet"); }
std::vector<Index> Molecule::neighbours(Index) const { platform::fatal("not built yet"); }
std::vector<std::vector<Index>> neighbour_lists(const std::vector<Atom>&) { platform::fatal("not built yet"); }

}  // namespace varnu
