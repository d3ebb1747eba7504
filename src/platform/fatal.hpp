#pragma once
// The fatal stop: an unrecoverable condition ends the run with a message and the place it arose.
// It is thrown as an exception so that objects unwind; main reports it and exits with status 101.

#include <exception>
#include <source_location>
#include <string>

namespace varnu::platform {

class FatalStop : public std::exception {
 public:
  FatalStop(std::string message, std::source_location location);
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& message() const noexcept { return message_; }
  const std::source_location& location() const noexcept { return location_; }

 private:
  std::string message_;
  std::source_location location_;
};

[[noreturn]] void fatal(std::string message,
                        std::source_location location = std::source_location::current());

// Exit status of a fatal stop.
inline constexpr int FATAL_STATUS = 101;

// Writes the report of a fatal stop to standard error: one line naming the thread, the location
// and the message, and on the first report of the process a hint on getting a call-stack listing.
void report_fatal(const FatalStop& stop);

}  // namespace varnu::platform
