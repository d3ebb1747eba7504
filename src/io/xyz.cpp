#include "io/xyz.hpp"

#include "molecule.hpp"
#include "platform/fatal.hpp"

namespace varnu::io {

platform::Result<XyzData> read_xyz(std::string_view) { platform::fatal("not built yet"); }
void write_xyz(std::string_view, const Molecule&) { platform::fatal("not built yet"); }
void write_line(std::string, int) { platform::fatal("not built yet"); }

}  // namespace varnu::io
