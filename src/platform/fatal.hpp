#pragma once
// The fatal stop: an unrecoverable condition ends the run with a message and the place it arose.
// It is thrown as an exception so that objects unwind; main reports it and exits with status 101.

#include <exception>
#include <functional>
#include <string>

#include "platform/source_location.hpp"

namespace varnu::platform {

class FatalStop : public std::exception {
 public:
  FatalStop(std::string message, SourceLocation location);
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& message() const noexcept { return message_; }
  const SourceLocation& location() const noexcept { return location_; }

 private:
  std::string message_;
  SourceLocation location_;
};

[[noreturn]] void fatal(std::string message, SourceLocation location = {});

// Exit status of a fatal stop.
inline constexpr int FATAL_STATUS = 101;

// Writes the report of a fatal stop to standard error: one line naming the thread, the location
// (the file from the root of the source tree) and the message, and on the first report of the
// process a hint on getting a call-stack listing.
void report_fatal(const FatalStop& stop);

// The same report written piece by piece, allocating nothing: for when there is not even the
// memory to format it.
void report_fatal_unformatted(const char* message, const SourceLocation& location) noexcept;

// Runs the program's body and returns the exit status: 0 when it returns, FATAL_STATUS once the
// report is written when anything is thrown out of it. A fatal stop is reported as it is; any
// other exception becomes a stop at `location` (the program's entry) that names what failed, so
// that nothing reaches std::terminate.
int run_to_exit_status(const std::function<void()>& body, SourceLocation location = {});

}  // namespace varnu::platform
