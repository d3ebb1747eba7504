#pragma once
// The command line and the one run sequence: read the molecule, build the chosen force field,
// optimise, write "opt.xyz".

#include <string>

namespace varnu {

struct Args {
  std::string xyz_filename;  // exactly as given
  std::string forcefield;    // exactly as given, or "UFF"

  // Parses the process arguments. Ends the process after help or version (status 0) and on a
  // usage error (status 2).
  static Args parse(int argc, const char* const* argv);
};

// Reads the molecule, optimises it in the named force field and writes "opt.xyz" to the working
// directory; stops the program on any failure.
void run(Args args);

}  // namespace varnu
