#pragma once
// The xyz text format: the reader of the input molecule and the writer of "opt.xyz".

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "coordinates.hpp"
#include "platform/file.hpp"
#include "platform/result.hpp"

namespace varnu {
struct Molecule;
}

namespace varnu::io {

inline constexpr std::string_view XYZ_TARGET = "varnu::io::xyz";

struct XyzData {
  Coordinates coordinates;
  std::vector<std::uint64_t> atomic_numbers;
};

// Reads the atom lines of an xyz file, or "Failed to find any coordinates" when none could be
// added. Stops the program on a path without the ".xyz" suffix or a file that cannot be opened.
platform::Result<XyzData> read_xyz(std::string_view path);

// Creates or truncates `path` and writes the molecule to it. Stops the program when the file
// cannot be created or a line cannot be written.
void write_xyz(std::string_view path, const Molecule& molecule);

// Appends a line feed to `line` and writes all of it to the open file. Stops the program when the
// system reports an error.
void write_line(std::string line, platform::File& file);

}  // namespace varnu::io
