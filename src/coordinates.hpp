#pragma once
// Cartesian coordinates and the geometry that rests on them.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/result.hpp"

namespace varnu {

// An atom's position in its molecule, counted from 0.
using Index = std::uint64_t;

// One [x, y, z] row, in ångström for positions.
using Vec3 = std::array<double, 3>;

// One row per atom, indexed by atom index; owned by the molecule.
using Coordinates = std::vector<Vec3>;

// One row per atom; owned by a force field.
using Gradient = std::vector<Vec3>;

// The angle i-j-k at the centre j, in radians: the arc cosine of the normalised dot product of
// the two arms.
double angle(Index i, Index j, Index k, std::span<const Vec3> coordinates);

// The three coordinate tokens of one atom line as doubles, or "An optional was None" /
// "Failed to parse float" for the first token that is absent or not a number.
platform::Result<Vec3> parse_coordinates(std::optional<std::string_view> x,
                                         std::optional<std::string_view> y,
                                         std::optional<std::string_view> z);

}  // namespace varnu
