#pragma once
// Molecules of any size for the benchmarks: a cubic water box and a long zigzag alkane chain,
// generated in memory and written once per shape and size as xyz files in a temporary directory.

#include <fmt/format.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "coordinates.hpp"

namespace varnu::bench {

struct GeneratedMolecule {
  std::vector<std::string> symbols;
  Coordinates coordinates;
};

// Water molecules on a cubic grid 3.1 Å apart, the last one cut short to reach `atoms` atoms.
inline GeneratedMolecule water_box(std::size_t atoms) {
  const std::size_t molecules = (atoms + 2) / 3;
  const auto side = static_cast<std::size_t>(std::ceil(std::cbrt(static_cast<double>(molecules))));
  GeneratedMolecule out;
  for (std::size_t m = 0; m < molecules; ++m) {
    const double x = 3.1 * static_cast<double>(m % side);
    const double y = 3.1 * static_cast<double>((m / side) % side);
    const double z = 3.1 * static_cast<double>(m / (side * side));
    out.coordinates.push_back({x, y, z});
    out.coordinates.push_back({x + 0.96, y, z});
    out.coordinates.push_back({x - 0.24, y + 0.93, z});
    out.symbols.insert(out.symbols.end(), {"O", "H", "H"});
  }
  out.coordinates.resize(atoms);
  out.symbols.resize(atoms);
  return out;
}

// The alkane CnH(2n+2) with its carbon backbone as a planar zigzag (C–C 1.54 Å, C–H 1.09 Å,
// tetrahedral angles), n chosen so that the atom count 3n + 2 comes as close to `atoms` as it can
// without exceeding it (at least ethane).
inline GeneratedMolecule alkane_chain(std::size_t atoms) {
  const std::size_t carbons = atoms >= 8 ? (atoms - 2) / 3 : 2;
  const double half_angle = std::acos(-1.0 / 3.0) / 2.0;
  const double step_x = 1.54 * std::sin(half_angle);
  const double step_y = 1.54 * std::cos(half_angle);
  GeneratedMolecule out;
  const auto carbon = [&](double n) {
    const bool up = static_cast<long long>(std::floor(n)) % 2 != 0;
    return Vec3{n * step_x, up ? step_y : 0.0, 0.0};
  };
  for (std::size_t c = 0; c < carbons; ++c) {
    const Vec3 p = carbon(static_cast<double>(c));
    out.coordinates.push_back(p);
    out.symbols.emplace_back("C");
  }
  for (std::size_t c = 0; c < carbons; ++c) {
    const Vec3 p = carbon(static_cast<double>(c));
    // The two hydrogens point away from the backbone's bend, above and below its plane.
    const double away = p[1] == 0.0 ? -1.0 : 1.0;
    for (const double side : {1.0, -1.0}) {
      out.coordinates.push_back(
          {p[0], p[1] + away * 1.09 * std::cos(half_angle), side * 1.09 * std::sin(half_angle)});
      out.symbols.emplace_back("H");
    }
  }
  // The end hydrogens continue the zigzag.
  for (const auto& [end, beyond] :
       {std::pair{0.0, -1.0},
        std::pair{static_cast<double>(carbons - 1), static_cast<double>(carbons)}}) {
    const Vec3 p = carbon(end);
    const Vec3 q = carbon(beyond);
    const double f = 1.09 / 1.54;
    out.coordinates.push_back({p[0] + f * (q[0] - p[0]), p[1] + f * (q[1] - p[1]), 0.0});
    out.symbols.emplace_back("H");
  }
  return out;
}

inline std::string xyz_text(const GeneratedMolecule& molecule, std::string_view comment) {
  std::string text = fmt::format("{}\n{}\n", molecule.symbols.size(), comment);
  for (std::size_t n = 0; n < molecule.symbols.size(); ++n) {
    const Vec3& p = molecule.coordinates[n];
    text += fmt::format("{} {:.6f} {:.6f} {:.6f}\n", molecule.symbols[n], p[0], p[1], p[2]);
  }
  return text;
}

enum class Shape { Water, Alkane };

inline GeneratedMolecule generate(Shape shape, std::size_t atoms) {
  return shape == Shape::Water ? water_box(atoms) : alkane_chain(atoms);
}

inline const char* name_of(Shape shape) { return shape == Shape::Water ? "water" : "alkane"; }

// Where the generated files go: the directory named by VARNU_BENCH_DIR, where they are kept (to run
// the varnu binary on them), else a temporary directory removed when the process ends.
inline const std::filesystem::path& bench_dir() {
  struct Dir {
    std::filesystem::path path;
    bool temporary = false;
    ~Dir() {
      std::error_code ignored;
      if (temporary) std::filesystem::remove_all(path, ignored);
    }
  };
  static const Dir dir = [] {
    if (const char* named = std::getenv("VARNU_BENCH_DIR"); named != nullptr && *named != 0) {
      std::filesystem::create_directories(named);
      return Dir{named, false};
    }
    std::string pattern = (std::filesystem::temp_directory_path() / "varnu-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    return Dir{pattern, true};
  }();
  return dir.path;
}

// The xyz file of a shape and size ("alkane-1000.xyz"), written on first use.
inline const std::string& xyz_file(Shape shape, std::size_t atoms) {
  static std::map<std::pair<Shape, std::size_t>, std::string> files;
  const auto found = files.find({shape, atoms});
  if (found != files.end()) return found->second;
  const std::filesystem::path& dir = bench_dir();
  const char* name = name_of(shape);
  const std::string path = (dir / fmt::format("{}-{}.xyz", name, atoms)).string();
  std::ofstream(path) << xyz_text(generate(shape, atoms), name);
  return files.emplace(std::pair{shape, atoms}, path).first->second;
}

}  // namespace varnu::bench
