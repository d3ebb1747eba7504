#pragma once
// The logging facade. Records carry a level, a target (the module path), the source file and line,
// and a message. Nothing is formatted or shown unless a logger is installed and the maximum level
// admits the record; the program installs none.

#include <string>
#include <string_view>

#include <fmt/format.h>

namespace varnu::log {

enum class Level { Warn = 1, Info = 2 };

// The most verbose level admitted; `Off` (the initial value) admits nothing.
enum class LevelFilter { Off = 0, Warn = 1, Info = 2 };

struct Record {
  Level level;
  std::string_view target;
  std::string_view file;  // from the root of the source tree, as in stop reports
  unsigned line;
  std::string message;
};

class Logger {
 public:
  virtual ~Logger() = default;
  virtual void log(const Record& record) = 0;
};

// The logger is borrowed, not owned; pass nullptr to remove it.
void set_logger(Logger* logger);
void set_max_level(LevelFilter filter);
bool enabled(Level level);
// Hands the record to the logger, if one is installed; `file` is the name the compiler gives the
// file, and the record names it from the root of the source tree.
void emit(Level level, std::string_view target, std::string_view file, unsigned line,
          std::string message);

}  // namespace varnu::log

#define VARNU_LOG(level, target, ...)                                                    \
  do {                                                                                   \
    if (::varnu::log::enabled(level)) {                                                  \
      ::varnu::log::emit(level, target, __FILE__, __LINE__, ::fmt::format(__VA_ARGS__)); \
    }                                                                                    \
  } while (false)

#define VARNU_WARN(target, ...) VARNU_LOG(::varnu::log::Level::Warn, target, __VA_ARGS__)
#define VARNU_INFO(target, ...) VARNU_LOG(::varnu::log::Level::Info, target, __VA_ARGS__)
