#pragma once
// The place in the source where something arose: std::source_location where the standard library
// provides it, else a small equivalent on the compiler's builtins (clang 14 with libstdc++ 12,
// which the fuzzing build uses, lacks it).

#include <version>

#if defined(__cpp_lib_source_location)
#include <source_location>
#endif

namespace varnu::platform {

#if defined(__cpp_lib_source_location)
using SourceLocation = std::source_location;
#else
class SourceLocation {
 public:
  static constexpr SourceLocation current(const char* file = __builtin_FILE(),
                                          unsigned line = __builtin_LINE(),
                                          unsigned column = __builtin_COLUMN()) noexcept {
    SourceLocation location;
    location.file_ = file;
    location.line_ = line;
    location.column_ = column;
    return location;
  }

  constexpr const char* file_name() const noexcept { return file_; }
  constexpr unsigned line() const noexcept { return line_; }
  constexpr unsigned column() const noexcept { return column_; }

 private:
  const char* file_ = "";
  unsigned line_ = 0;
  unsigned column_ = 0;
};
#endif

}  // namespace varnu::platform
