// Fuzz target: one input is the text of an .xyz file, taken through a run without the
// command line: read and perceive the molecule, build both force fields, evaluate energies and
// gradients, take a few optimiser steps and write the result. A run whose result is not finite
// must end in a fatal stop, as must one that starts from two atoms closer than 0.5 Å or moves an
// atom more than 100 Å, and the file written must read back with every atom, each within rounding
// to six decimals.
//
// A fatal stop is an expected outcome. Anything else that leaves this function abnormally (a
// sanitizer report, another exception, an abort) or takes too long is a fault.

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "coordinates.hpp"
#include "ff/forcefield.hpp"
#include "ff/rb/core.hpp"
#include "ff/uff/core.hpp"
#include "io/xyz.hpp"
#include "molecule.hpp"
#include "opt/sd.hpp"
#include "platform/fatal.hpp"
#include "platform/keyed.hpp"
#include "platform/log.hpp"

namespace {

// Inputs above this size are rejected so that every run stays fast.
constexpr std::size_t MAX_INPUT_SIZE = 64 * 1024;
// Force fields grow with the square of the atom count; larger molecules are only read.
constexpr std::size_t MAX_ATOMS_FOR_FORCE_FIELDS = 256;

// Formats and drops every record, so that the logging calls run as with a real logger.
class DiscardingLogger final : public varnu::log::Logger {
 public:
  void log(const varnu::log::Record& record) override { sink_ += record.message.size(); }

 private:
  std::size_t sink_ = 0;
};

DiscardingLogger logger;
std::string input_path;
std::string output_path;
std::string directory;

void remove_directory() {
  std::error_code ec;
  std::filesystem::remove_all(directory, ec);
}

// The iteration order of the hash sets follows from the input, so that every input replays the
// same way while different inputs still meet different orders.
varnu::platform::HashKeys keys_for(const std::uint8_t* data, std::size_t size) {
  std::uint64_t h = 0xcbf29ce484222325u;
  for (std::size_t n = 0; n < size; ++n) h = (h ^ data[n]) * 0x100000001b3u;
  return {h, h ^ 0x9e3779b97f4a7c15u};
}

// Evaluates the force field at the input and after two plain steps, then runs a few optimiser
// steps on the molecule. Returns whether the optimiser ended with a result: a lost result is a
// fatal stop, and one it hands on must be finite.
bool exercise(varnu::Molecule& molecule, varnu::ff::ForceField& field) {
  varnu::Coordinates coordinates = molecule.coordinates;
  for (int round = 0; round < 2; ++round) {
    (void)field.energy(coordinates);
    const auto gradient = field.gradient(coordinates);
    for (std::size_t a = 0; a < coordinates.size() && a < gradient.size(); ++a) {
      for (std::size_t k = 0; k < 3; ++k) coordinates[a][k] -= 1e-4 * gradient[a][k];
    }
  }
  varnu::opt::SteepestDescent optimiser;
  optimiser.max_iterations = 4;
  const varnu::Coordinates start = molecule.coordinates;
  try {
    optimiser.run(molecule.coordinates, field);
  } catch (const varnu::platform::FatalStop&) {
    return false;
  }
  // An input with two atoms closer than any bond is refused before the descent.
  if (const auto closest = varnu::closest_pair(start); closest && !(closest->distance >= 0.5)) {
    std::fputs("the optimiser handed on a result for atoms closer than 0.5 Å\n", stderr);
    std::abort();
  }
  for (std::size_t a = 0; a < start.size(); ++a) {
    const varnu::Vec3& row = molecule.coordinates[a];
    if (!varnu::is_finite(row)) {
      std::fputs("the optimiser handed on coordinates that are not finite\n", stderr);
      std::abort();
    }
    if (!(varnu::separation(row, start[a]) <= 100.0)) {
      std::fputs("the optimiser handed on an atom more than 100 Å from its start\n", stderr);
      std::abort();
    }
  }
  return true;
}

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "the written file does not read back: %s\n", what);
  std::abort();
}

// Reads the written file and aborts unless it gives back every atom of the molecule, with the
// element and the position as written: within half a unit of the sixth decimal plus the error of
// reading that text, or equal when the value is not finite.
void check_read_back(const varnu::Molecule& molecule) {
  auto back = varnu::io::read_xyz(output_path);
  if (!back.is_ok()) fail("no atoms");
  const varnu::io::XyzData& data = back.value();
  if (data.atomic_numbers != molecule.atomic_numbers) fail("other atoms");
  if (data.coordinates.size() != molecule.atomic_numbers.size()) fail("other atoms");
  for (std::size_t a = 0; a < data.coordinates.size(); ++a) {
    for (std::size_t k = 0; k < 3; ++k) {
      const double written = molecule.coordinates[a][k];
      const double read = data.coordinates[a][k];
      if (std::isnan(written)) {
        if (!std::isnan(read)) fail("another coordinate");
      } else if (std::isinf(written)) {
        if (read != written) fail("another coordinate");
      } else if (!(std::abs(read - written) <= 5.000001e-7 + std::abs(written) * 0x1p-52)) {
        fail("another coordinate");
      }
    }
  }
}

void xyz_to_opt(const std::string& path) {
  varnu::Molecule molecule = varnu::Molecule::from_xyz_file(path);
  (void)molecule.atoms();
  if (molecule.atomic_numbers.size() <= MAX_ATOMS_FOR_FORCE_FIELDS) {
    const varnu::Coordinates original = molecule.coordinates;
    {
      varnu::ff::rb::RbForceField rb(molecule);
      (void)exercise(molecule, rb);
    }
    molecule.coordinates = original;
    varnu::ff::uff::UffForceField uff(molecule);
    // As in the program, a lost result is not written.
    if (!exercise(molecule, uff)) return;
  }
  varnu::io::write_xyz(output_path, molecule);
  check_read_back(molecule);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string pattern = (std::filesystem::temp_directory_path() / "varnu-fuzz-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    std::abort();
  }
  directory = pattern;
  input_path = directory + "/input.xyz";
  output_path = directory + "/opt.xyz";
  std::atexit(remove_directory);
  varnu::log::set_logger(&logger);
  varnu::log::set_max_level(varnu::log::LevelFilter::Info);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > MAX_INPUT_SIZE) return -1;
  {
    std::FILE* file = std::fopen(input_path.c_str(), "wb");
    if (file == nullptr || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) {
      std::perror("writing the input file");
      std::abort();
    }
  }
  varnu::platform::seed_hash_keys(keys_for(data, size));
  try {
    xyz_to_opt(input_path);
  } catch (const varnu::platform::FatalStop&) {
    // The program's own stop for bad input.
  }
  return 0;
}
