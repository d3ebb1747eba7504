#include <csignal>
#include <new>

#include "cli.hpp"
#include "platform/fatal.hpp"

int main(int argc, char** argv) {
  // A write to a closed pipe then fails with an error instead of ending the process.
  std::signal(SIGPIPE, SIG_IGN);
  try {
    varnu::run(varnu::Args::parse(argc, argv));
  } catch (const varnu::platform::FatalStop& stop) {
    varnu::platform::report_fatal(stop);
    return varnu::platform::FATAL_STATUS;
  } catch (const std::bad_alloc&) {
    // Outside the run's steps (parsing the command line): nothing more specific to name.
    varnu::platform::report_fatal(varnu::platform::FatalStop(
        "Ran out of memory", varnu::platform::SourceLocation::current()));
    return varnu::platform::FATAL_STATUS;
  }
  return 0;
}
