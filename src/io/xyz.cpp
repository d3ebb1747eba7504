#include "io/xyz.hpp"

#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>

#include <fmt/format.h>

#include "atoms.hpp"
#include "molecule.hpp"
#include "platform/fatal.hpp"
#include "platform/log.hpp"
#include "platform/utf8.hpp"

namespace varnu::io {

namespace {

constexpr std::size_t READ_BUFFER_SIZE = 8192;

// Hands every line of the file to `take`, without its line feed and one carriage return before
// it; the last line needs no line feed. Only the line being assembled is held.
template <class Take>
void for_each_line(platform::File& file, Take&& take) {
  const auto buffer = std::make_unique<char[]>(READ_BUFFER_SIZE);
  std::string line;
  bool in_line = false;  // bytes of an unfinished line have been seen
  for (;;) {
    const auto got = file.read({buffer.get(), READ_BUFFER_SIZE});
    // Treating this as the end of the file would optimise a silently truncated molecule.
    if (!got.is_ok()) platform::fatal("Failed to read file: " + got.error().detail());
    if (got.value() == 0) break;
    const char* p = buffer.get();
    const char* const end = p + got.value();
    while (p < end) {
      const char* feed =
          static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
      if (feed == nullptr) {
        line.append(p, end);
        in_line = true;
        break;
      }
      line.append(p, feed);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      take(std::string_view(line));
      // Keep a modest buffer for the next line but give back what one huge line took.
      if (line.capacity() > (std::size_t{1} << 20)) {
        std::string().swap(line);
      } else {
        line.clear();
      }
      in_line = false;
      p = feed + 1;
    }
  }
  if (in_line) take(std::string_view(line));
}

// Length in bytes of the Unicode White_Space character starting at `p` of valid UTF-8 text, or 0.
std::size_t white_space_at(std::string_view text, std::size_t p) {
  const auto byte = [&](std::size_t q) {
    return q < text.size() ? static_cast<unsigned char>(text[q]) : 0u;
  };
  const unsigned b0 = byte(p);
  if ((b0 >= 0x09 && b0 <= 0x0D) || b0 == 0x20) return 1;
  if (b0 == 0xC2) {
    const unsigned b1 = byte(p + 1);
    return b1 == 0x85 || b1 == 0xA0 ? 2 : 0;
  }
  if (b0 == 0xE1) return byte(p + 1) == 0x9A && byte(p + 2) == 0x80 ? 3 : 0;  // U+1680
  if (b0 == 0xE2) {
    const unsigned b1 = byte(p + 1);
    const unsigned b2 = byte(p + 2);
    if (b1 == 0x80) {
      // U+2000-U+200A, U+2028, U+2029, U+202F
      return (b2 >= 0x80 && b2 <= 0x8A) || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF ? 3 : 0;
    }
    return b1 == 0x81 && b2 == 0x9F ? 3 : 0;  // U+205F
  }
  if (b0 == 0xE3) return byte(p + 1) == 0x80 && byte(p + 2) == 0x80 ? 3 : 0;  // U+3000
  return 0;
}

// Splits off at most `count` tokens separated by runs of white space.
std::vector<std::string_view> first_tokens(std::string_view line, std::size_t count) {
  std::vector<std::string_view> tokens;
  std::size_t p = 0;
  while (tokens.size() < count) {
    while (p < line.size()) {
      const std::size_t w = white_space_at(line, p);
      if (w == 0) break;
      p += w;
    }
    if (p >= line.size()) break;
    const std::size_t start = p;
    while (p < line.size() && white_space_at(line, p) == 0) ++p;
    tokens.push_back(line.substr(start, p - start));
  }
  return tokens;
}

// Adds the atom of one line after the two head lines, or logs that it could not.
void take_atom_line(std::string_view line, XyzData& data) {
  const std::vector<std::string_view> tokens = first_tokens(line, 4);
  const auto token = [&](std::size_t p) -> std::optional<std::string_view> {
    if (p < tokens.size()) return tokens[p];
    return std::nullopt;
  };
  if (!tokens.empty()) {
    const auto number = atomic_number_from_symbol(tokens[0]);
    if (number.is_ok()) {
      const auto position = parse_coordinates(token(1), token(2), token(3));
      if (position.is_ok()) {
        data.atomic_numbers.push_back(number.value());
        data.coordinates.push_back(position.value());
        VARNU_INFO(XYZ_TARGET, "Added line");
        return;
      }
    }
  }
  VARNU_WARN(XYZ_TARGET, "Failed to add line");
}

// The symbol in three columns, then x, y and z right-aligned in eleven columns with six decimals;
// a text that does not fit is written whole. x follows the symbol's filling; y and z are one
// space and ten columns, which is eleven columns for a text that fits and keeps a space before one
// that does not, so that no two numbers touch.
std::string atom_line(const Atom& atom) {
  std::string line = fmt::format("{:<3}", atom.symbol());
  const auto out = std::back_inserter(line);
  for (std::size_t k = 0; k < 3; ++k) {
    const double component = atom.position[k];
    if (k > 0) line.push_back(' ');
    const std::size_t width = k == 0 ? 11 : 10;
    // fmt converts from the exact binary value, rounds ties to even and keeps the sign of minus
    // zero and of negative values that round to zero. Its own texts for NaN are "nan" and "-nan".
    if (std::isnan(component)) {
      fmt::format_to(out, "{:>{}}", "NaN", width);
    } else if (std::isinf(component)) {
      fmt::format_to(out, "{:>{}}", component < 0 ? "-inf" : "inf", width);
    } else {
      fmt::format_to(out, "{:>{}.6f}", component, width);
    }
  }
  return line;
}

}  // namespace

platform::Result<XyzData> read_xyz(std::string_view path) {
  constexpr std::string_view suffix = ".xyz";
  if (path.size() < suffix.size() || path.substr(path.size() - suffix.size()) != suffix) {
    platform::fatal(fmt::format("Cannot read {}. File must end with .xyz", path));
  }

  XyzData data;
  {
    auto opened = platform::File::open_read(path);
    if (!opened.is_ok()) platform::fatal("Failed to open file: " + opened.error().detail());
    platform::File file = std::move(opened).value();

    std::uint64_t counter = 0;  // lines read so far, valid text or not
    for_each_line(file, [&](std::string_view line) {
      const std::uint64_t number = counter++;
      // The atom count and the comment are skipped whatever they hold.
      if (!platform::is_valid_utf8(line) || number < 2 || line.empty()) return;
      take_atom_line(line, data);
    });
  }

  if (data.coordinates.empty()) {
    return platform::Result<XyzData>::err("Failed to find any coordinates");
  }
  return platform::Result<XyzData>::ok(std::move(data));
}

void write_line(std::string line, platform::File& file) {
  line.push_back('\n');
  const auto written = file.write_all(line);
  if (!written.is_ok()) platform::fatal("Failed to write line: " + written.error().detail());
}

void write_xyz(std::string_view path, const Molecule& molecule) {
  auto created = platform::File::create(path);
  if (!created.is_ok()) platform::fatal("Couldn't create " + created.error().text());
  platform::File file = std::move(created).value();

  write_line(std::to_string(molecule.atomic_numbers.size()), file);
  write_line(std::string(), file);
  for (const Atom& atom : molecule.atoms()) write_line(atom_line(atom), file);
}

}  // namespace varnu::io
