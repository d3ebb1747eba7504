/*
 * Keeps the installed logger and the level filter as file-level state; the macros ask enabled
 * before formatting, and emit forwards the record.
 */
#include "platform/log.hpp"

#include <utility>

#include "platform/source_location.hpp"

namespace varnu::log {

namespace {
Logger* installed = nullptr;
LevelFilter max_level = LevelFilter::Off;
}  // namespace

void set_logger(Logger* logger) { installed = logger; }

void set_max_level(LevelFilter filter) { max_level = filter; }

bool enabled(Level level) {
  // Off is 0 and every level is at least 1, so Off admits nothing; Warn (1) admits Warn but not
  // Info (2).
  return installed != nullptr && static_cast<int>(level) <= static_cast<int>(max_level);
}

void emit(Level level, std::string_view target, std::string_view file, unsigned line,
          std::string message) {
  if (installed != nullptr) {
    installed->log(Record{level, target, platform::path_in_tree(file), line, std::move(message)});
  }
}

}  // namespace varnu::log
