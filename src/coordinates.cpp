#include "coordinates.hpp"

#include <fast_float/fast_float.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <limits>
#include <set>
#include <system_error>

#include "molecule.hpp"
#include "platform/fatal.hpp"
#include "platform/index.hpp"

namespace varnu {

double angle(Index i, Index j, Index k, std::span<const Vec3> coordinates) {
  const Vec3& p_i = platform::at(coordinates, i);
  const Vec3& p_j = platform::at(coordinates, j);
  const Vec3& p_k = platform::at(coordinates, k);
  return angle_at(p_i, p_j, p_k);
}

bool Molecule::is_linear(Index i, Index j, Index k) const {
  const double theta = angle(i, j, k, coordinates);
  return 0.1 >= std::fabs(theta + (-3.141592653589793));
}

double separation(const Vec3& p, const Vec3& q) {
  const double dx = std::fabs(p[0] - q[0]), dy = std::fabs(p[1] - q[1]),
               dz = std::fabs(p[2] - q[2]);
  if (std::isnan(dx) || std::isnan(dy) || std::isnan(dz)) {
    return std::numeric_limits<double>::quiet_NaN();
  }
  const double longest = std::max({dx, dy, dz});
  if (longest == 0.0 || std::isinf(longest)) return longest;
  const double a = dx / longest, b = dy / longest, c = dz / longest;
  // The root is at least 1, so the distance is never below the longest difference: the search
  // below relies on that to pass over atoms by one difference alone.
  return longest * std::sqrt((a * a + b * b) + c * c);
}

namespace {

// Ordered by distance, then by the two indices.
bool closer(const AtomPair& a, const AtomPair& b) {
  if (a.distance != b.distance) return a.distance < b.distance;
  if (a.first != b.first) return a.first < b.first;
  return a.second < b.second;
}

// First, one sort by position finds atoms on one point: distinct doubles never differ by zero, so
// only they lie 0 apart, and the lowest pair of them is the answer. Without such atoms, divide and
// conquer on the distinct points: split at the median of that order (by x, or by y or z where all
// share one x), search both halves, then the pairs across the split: only atoms within the best
// distance of the split can make one. Among those, swept by y, an atom is compared with the atoms
// behind it within that distance in y and in z; atoms of one half lie no closer to each other than
// the best distance, so a box that size holds few of them, and each comparison finds few partners.
// That holds only for distinct points (k atoms on one point would fill one box), hence the sort
// first. Differences are compared, rounded, with the best distance rather than against computed
// bounds, so that a pair at exactly that distance (a tie) is never missed. Each half comes back
// ordered by y, merged, so no level sorts. It runs once per input, not per step: the window's set
// may take its nodes from the heap.
class ClosestPairSearch {
 public:
  explicit ClosestPairSearch(std::span<const Vec3> coordinates) : points_(coordinates) {
    for (Index a = 0; a < coordinates.size(); ++a) {
      if (is_finite(coordinates[a])) by_x_.push_back(a);
    }
    // Minus zero compares equal to zero here, as `separation` measures it.
    std::sort(by_x_.begin(), by_x_.end(), [&](Index a, Index b) {
      const Vec3& p = points_[a];
      const Vec3& q = points_[b];
      if (p[0] != q[0]) return p[0] < q[0];
      if (p[1] != q[1]) return p[1] < q[1];
      if (p[2] != q[2]) return p[2] < q[2];
      return a < b;
    });
    if (find_coincident()) return;
    by_y_ = by_x_;
    merged_.resize(by_x_.size());
    strip_.resize(by_x_.size());
    search(0, by_x_.size());
  }

  std::optional<AtomPair> best() const { return best_; }

 private:
  // Atoms on one point lie side by side in the sorted order, by index: the first two of each such
  // run are its lowest pair, and the run whose first atom is lowest holds the lowest pair of all.
  bool find_coincident() {
    std::optional<std::pair<Index, Index>> lowest;
    for (std::size_t m = 0; m + 1 < by_x_.size();) {
      std::size_t n = m + 1;
      while (n < by_x_.size() && points_[by_x_[n]] == points_[by_x_[m]]) ++n;
      if (n - m >= 2 && (!lowest || by_x_[m] < lowest->first)) {
        lowest = std::pair{by_x_[m], by_x_[m + 1]};
      }
      m = n;
    }
    if (!lowest) return false;
    best_ = AtomPair{lowest->first, lowest->second,
                     separation(points_[lowest->first], points_[lowest->second])};
    return true;
  }

  double bound() const { return best_ ? best_->distance : std::numeric_limits<double>::infinity(); }

  void consider(Index a, Index b) {
    const AtomPair pair{std::min(a, b), std::max(a, b), separation(points_[a], points_[b])};
    if (!best_ || closer(pair, *best_)) best_ = pair;
  }

  bool below_in_y(Index a, Index b) const {
    const double ya = points_[a][1], yb = points_[b][1];
    return ya != yb ? ya < yb : a < b;
  }

  // Searches by_x_[begin, end) and leaves by_y_[begin, end), the same atoms, ordered by y.
  void search(std::size_t begin, std::size_t end) {
    const auto by_y = [&](Index a, Index b) { return below_in_y(a, b); };
    if (end - begin <= 3) {
      for (std::size_t m = begin; m < end; ++m) {
        for (std::size_t n = m + 1; n < end; ++n) consider(by_x_[m], by_x_[n]);
      }
      std::sort(by_y_.begin() + static_cast<std::ptrdiff_t>(begin),
                by_y_.begin() + static_cast<std::ptrdiff_t>(end), by_y);
      return;
    }
    // The range is ordered along the first axis on which its ends differ: all its atoms share the
    // axes before it. Split across that axis, so that atoms on a line or a plane of equal x do not
    // all fall within the strip.
    const Vec3& low = points_[by_x_[begin]];
    const Vec3& high = points_[by_x_[end - 1]];
    const std::size_t axis = low[0] != high[0] ? 0 : low[1] != high[1] ? 1 : 2;
    const std::size_t middle = begin + (end - begin) / 2;
    const double split = points_[by_x_[middle]][axis];
    search(begin, middle);
    search(middle, end);
    const auto y_at = [&](std::size_t m) { return by_y_.begin() + static_cast<std::ptrdiff_t>(m); };
    std::merge(y_at(begin), y_at(middle), y_at(middle), y_at(end), merged_.begin(), by_y);
    std::copy(merged_.begin(), merged_.begin() + static_cast<std::ptrdiff_t>(end - begin),
              y_at(begin));

    std::size_t strip_size = 0;
    for (std::size_t m = begin; m < end; ++m) {
      if (std::fabs(points_[by_y_[m]][axis] - split) <= bound()) strip_[strip_size++] = by_y_[m];
    }
    // The atoms behind the sweep within the best distance in y, ordered by z.
    std::set<std::pair<double, Index>> window;
    std::size_t oldest = 0;
    for (std::size_t s = 0; s < strip_size; ++s) {
      const Index a = strip_[s];
      const Vec3& p = points_[a];
      for (; oldest < s && p[1] - points_[strip_[oldest]][1] > bound(); ++oldest) {
        window.erase({points_[strip_[oldest]][2], strip_[oldest]});
      }
      const auto at = window.lower_bound({p[2], 0});
      for (auto up = at; up != window.end() && up->first - p[2] <= bound(); ++up) {
        consider(a, up->second);
      }
      for (auto down = at; down != window.begin() && p[2] - std::prev(down)->first <= bound();
           --down) {
        consider(a, std::prev(down)->second);
      }
      window.insert({p[2], a});
    }
  }

  std::span<const Vec3> points_;
  std::vector<Index> by_x_;    // finite atoms by x, then y, z and index
  std::vector<Index> by_y_;    // each searched range of by_x_, ordered by y
  std::vector<Index> merged_;  // where two halves are merged
  std::vector<Index> strip_;   // the atoms near one split
  std::optional<AtomPair> best_;
};

}  // namespace

std::optional<AtomPair> closest_pair(std::span<const Vec3> coordinates) {
  return ClosestPairSearch(coordinates).best();
}

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool equals_ignoring_case(std::string_view text, std::string_view lower_word) {
  if (text.size() != lower_word.size()) return false;
  for (std::size_t p = 0; p < text.size(); ++p) {
    char c = text[p];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower_word[p]) return false;
  }
  return true;
}

// A coordinate token: an optional sign, then a decimal numeral (digits with at most one point, at
// least one digit, optionally an exponent with its own optional sign and at least one digit) or
// one of the words inf, infinity and nan in any case. Converted correctly rounded; magnitudes
// beyond the range of a double become a signed infinity, those below it a signed zero.
std::optional<double> parse_number(std::string_view token) {
  bool negative = false;
  std::string_view body = token;
  if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
    negative = body.front() == '-';
    body.remove_prefix(1);
  }
  const double sign = negative ? -1.0 : 1.0;
  if (equals_ignoring_case(body, "inf") || equals_ignoring_case(body, "infinity")) {
    return sign * std::numeric_limits<double>::infinity();
  }
  if (equals_ignoring_case(body, "nan")) {
    return std::copysign(std::numeric_limits<double>::quiet_NaN(), sign);
  }

  // Validate the numeral and note where its leading significant digit stands, which tells an
  // overflow from an underflow when the conversion reports the value out of range.
  std::size_t p = 0;
  std::size_t digits = 0;
  std::int64_t integer_digits = 0;  // significant digits before the point
  std::int64_t fraction_zeros = 0;  // zeros after the point before the first non-zero digit
  bool seen_nonzero = false;
  bool seen_point = false;
  for (; p < body.size(); ++p) {
    const char c = body[p];
    if (is_digit(c)) {
      ++digits;
      if (c != '0') seen_nonzero = true;
      if (!seen_point) {
        if (seen_nonzero) ++integer_digits;
      } else if (!seen_nonzero) {
        ++fraction_zeros;
      }
    } else if (c == '.' && !seen_point) {
      seen_point = true;
    } else {
      break;
    }
  }
  if (digits == 0) return std::nullopt;
  std::int64_t exponent = 0;
  if (p < body.size()) {
    if (body[p] != 'e' && body[p] != 'E') return std::nullopt;
    ++p;
    bool exponent_negative = false;
    if (p < body.size() && (body[p] == '+' || body[p] == '-')) {
      exponent_negative = body[p] == '-';
      ++p;
    }
    if (p == body.size()) return std::nullopt;
    for (; p < body.size(); ++p) {
      if (!is_digit(body[p])) return std::nullopt;
      // Saturate: anything this large is far outside the range of a double anyway.
      if (exponent < 1'000'000'000) exponent = exponent * 10 + (body[p] - '0');
    }
    if (exponent_negative) exponent = -exponent;
  }
  if (!seen_nonzero) return sign * 0.0;

  double value = 0.0;
  const auto [end, error] = fast_float::from_chars(body.data(), body.data() + body.size(), value,
                                                   fast_float::chars_format::general);
  if ((error != std::errc() && error != std::errc::result_out_of_range) ||
      end != body.data() + body.size()) {
    return std::nullopt;
  }
  // Some versions of the converter flag a result beyond the range of a double, others hand back
  // an infinity or a zero unflagged; a non-zero numeral that lands on either is out of range.
  if (error == std::errc::result_out_of_range || std::isinf(value) || value == 0.0) {
    // The decimal exponent of the leading significant digit decides the direction.
    const std::int64_t magnitude =
        integer_digits > 0 ? exponent + integer_digits : exponent - fraction_zeros;
    value = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  }
  return sign * value;
}

}  // namespace

platform::Result<Vec3> parse_coordinates(std::optional<std::string_view> x,
                                         std::optional<std::string_view> y,
                                         std::optional<std::string_view> z) {
  Vec3 out{};
  const std::optional<std::string_view>* tokens[3] = {&x, &y, &z};
  for (int axis = 0; axis < 3; ++axis) {
    if (!tokens[axis]->has_value()) return platform::Result<Vec3>::err("An optional was None");
    const std::optional<double> number = parse_number(**tokens[axis]);
    if (!number) return platform::Result<Vec3>::err("Failed to parse float");
    out[static_cast<std::size_t>(axis)] = *number;
  }
  return platform::Result<Vec3>::ok(out);
}

}  // namespace varnu
