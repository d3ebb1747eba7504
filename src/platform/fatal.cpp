/*
 * Turns unrecoverable conditions into a thrown FatalStop that carries a message and a call site,
 * and writes one report line per stop to standard error. run_to_exit_status is the catch point: it
 * maps a normal return to 0 and anything thrown to FATAL_STATUS after a report. Each report first
 * tries the formatted writer and falls back to the allocation-free writer if that throws. Both
 * writers share hint_given, so the debugger hint appears at most once per process, whichever
 * writer runs.
 */
#include "platform/fatal.hpp"

#include <charconv>
#include <cstdio>
#include <initializer_list>
#include <new>
#include <string_view>

#include <fmt/format.h>

namespace varnu::platform {

namespace {

// Names the debugger that comes with the platform's tools.
#if defined(__APPLE__)
constexpr const char* HINT =
    "note: for a call-stack listing, run the same command under lldb "
    "(lldb -o 'breakpoint set -E c++' -o run -- varnu ...) and type 'bt' when it stops\n";
#else
constexpr const char* HINT =
    "note: for a call-stack listing, run the same command under gdb "
    "(gdb -ex 'catch throw' -ex run --args varnu ...) and type 'bt' when it stops\n";
#endif

// Shared by both writers and set as soon as the hint is added, so a later report never repeats it.
bool hint_given = false;

void report(const char* message, const SourceLocation& location) noexcept {
  try {
    report_fatal(FatalStop(message, location));
  } catch (...) {
    // Formatting can itself throw, for instance when memory has run out; the piecewise writer
    // allocates nothing.
    report_fatal_unformatted(message, location);
  }
}

}  // namespace

FatalStop::FatalStop(std::string message, SourceLocation location)
    : message_(std::move(message)), location_(location) {}

void fatal(std::string message, SourceLocation location) {
  throw FatalStop(std::move(message), location);
}

void report_fatal(const FatalStop& stop) {
  const auto& loc = stop.location();
  std::string text =
      fmt::format("thread 'main' stopped at {}:{}:{}: {}\n", path_in_tree(loc.file_name()),
                  loc.line(), loc.column(), stop.message());
  if (!hint_given) {
    text += HINT;
    hint_given = true;
  }
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

void report_fatal_unformatted(const char* message, const SourceLocation& location) noexcept {
  // Zero-filled, and written with one byte held back, so each number always ends in a NUL for the
  // string_view below; an unsigned value needs at most 10 digits.
  char line[16] = {};
  char column[16] = {};
  std::to_chars(line, line + sizeof line - 1, location.line());
  std::to_chars(column, column + sizeof column - 1, location.column());
  for (const std::string_view piece : std::initializer_list<std::string_view>{
           "thread 'main' stopped at ", path_in_tree(location.file_name()), ":", line, ":", column,
           ": ", message, "\n"}) {
    std::fwrite(piece.data(), 1, piece.size(), stderr);
  }
  if (!hint_given) {
    hint_given = true;
    std::fputs(HINT, stderr);
  }
  std::fflush(stderr);
}

int run_to_exit_status(const std::function<void()>& body, SourceLocation location) {
  try {
    body();
    return 0;
  } catch (const FatalStop& stop) {
    try {
      report_fatal(stop);
    } catch (...) {
      report_fatal_unformatted(stop.what(), stop.location());
    }
  } catch (const std::bad_alloc&) {
    // Outside the run's steps (parsing the command line): nothing more specific to name.
    report("Ran out of memory", location);
  } catch (const std::exception& error) {
    const char* what = error.what();
    // An empty or null what() would leave the report with nothing after the colon.
    const bool told = what != nullptr && *what != '\0';
    report(told ? what : "An exception without a message stopped the run", location);
  } catch (...) {
    report("An unknown exception stopped the run", location);
  }
  return FATAL_STATUS;
}

}  // namespace varnu::platform
