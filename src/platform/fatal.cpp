#include "platform/fatal.hpp"

#include <cstdio>

#include <fmt/format.h>

namespace varnu::platform {

FatalStop::FatalStop(std::string message, SourceLocation location)
    : message_(std::move(message)), location_(location) {}

void fatal(std::string message, SourceLocation location) {
  throw FatalStop(std::move(message), location);
}

void report_fatal(const FatalStop& stop) {
  static bool hint_given = false;
  const auto& loc = stop.location();
  std::string text = fmt::format("thread 'main' stopped at {}:{}:{}: {}\n", loc.file_name(),
                                 loc.line(), loc.column(), stop.message());
  if (!hint_given) {
    hint_given = true;
    text += "note: for a call-stack listing, run the same command under gdb "
            "(gdb -ex 'catch throw' -ex run --args varnu ...) and type 'bt' when it stops\n";
  }
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace varnu::platform
