#include "coordinates.hpp"

#include <cmath>

#include "molecule.hpp"
#include "platform/fatal.hpp"
#include "platform/index.hpp"

namespace varnu {

double angle(Index i, Index j, Index k, std::span<const Vec3> coordinates) {
  const Vec3& pi = platform::at(coordinates, i);
  const Vec3& pj = platform::at(coordinates, j);
  const Vec3& pk = platform::at(coordinates, k);
  const double ax = pi[0] - pj[0], ay = pi[1] - pj[1], az = pi[2] - pj[2];
  const double bx = pk[0] - pj[0], by = pk[1] - pj[1], bz = pk[2] - pj[2];
  const double dot = (ax * bx + ay * by) + az * bz;
  const double la = std::sqrt((ax * ax + ay * ay) + az * az);
  const double lb = std::sqrt((bx * bx + by * by) + bz * bz);
  double q = dot / (la * lb);
  // Collinear atoms can round the quotient just past ±1; that is still a straight or zero angle.
  // A zero-length arm (0/0) stays NaN.
  if (q > 1.0) q = 1.0;
  if (q < -1.0) q = -1.0;
  return std::acos(q);
}

bool Molecule::is_linear(Index i, Index j, Index k) const {
  const double theta = angle(i, j, k, coordinates);
  return 0.1 >= std::fabs(theta + (-3.141592653589793));
}

platform::Result<Vec3> parse_coordinates(std::optional<std::string_view>,
                                         std::optional<std::string_view>,
                                         std::optional<std::string_view>) { platform::fatal("not built yet"); }

}  // namespace varnu
