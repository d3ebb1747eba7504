#include <cfenv>
#include <csignal>

#include "cli.hpp"
#include "platform/fatal.hpp"

int main(int argc, char** argv) {
  // Arithmetic as IEEE defines it, whatever the program was linked with: -Ofast and -ffast-math
  // at the link add start-up code that flushes subnormal numbers to zero.
  std::fesetenv(FE_DFL_ENV);
  // A write to a closed pipe, or past the file-size limit, then fails with an error that the run
  // reports, instead of ending the process with a signal and no word said.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  return varnu::platform::run_to_exit_status([&] { varnu::run(varnu::Args::parse(argc, argv)); });
}
