#pragma once
// The place in the source where something arose, its file named from the root of the source tree
// (src/..., tests/...). The compiler names files as it was given them and as the build's prefix
// maps rewrite them (an absolute path, a packager's /usr/src/debug/..., ./src/...); the cut is made
// here rather than by a map of varnu's own, so that reports read the same however varnu is built
// and debug information keeps the paths the builder chose.

#include <cstddef>
#include <string_view>
#include <version>

#if defined(__cpp_lib_source_location)
#include <source_location>
#endif

// consteval where the compiler implements it whole (g++ 12, which defines __cpp_consteval): the
// cut is then made at compile time at any optimisation. clang 14 does not (it refuses a consteval
// call in a default argument, or runs it at run time), so there the same functions are constexpr
// and always inlined, and optimised builds fold the cut into the file name's address.
#if defined(__cpp_consteval)
#define VARNU_SOURCE_LOCATION_EVAL consteval
#else
#define VARNU_SOURCE_LOCATION_EVAL constexpr
#endif

namespace varnu::platform {

class SourceLocation {
 public:
  // The place where it is made; as a default argument, `SourceLocation location = {}` names the
  // call. (`= SourceLocation::current()` there would name the declaration with g++ 12, which
  // evaluates a consteval call where the default argument is written.) Taken from
  // std::source_location where the standard library has it (g++ 12 has no __builtin_COLUMN), else
  // from the compiler's builtins (clang 14 has no std::source_location with either library).
#if defined(__cpp_lib_source_location)
  [[gnu::always_inline]] VARNU_SOURCE_LOCATION_EVAL SourceLocation(
      std::source_location here = std::source_location::current()) noexcept
      : file_(in_tree(here.file_name())), line_(here.line()), column_(here.column()) {}

  // The place of the call, as std::source_location::current(); not for default arguments.
  [[gnu::always_inline]] static VARNU_SOURCE_LOCATION_EVAL SourceLocation
  current(std::source_location here = std::source_location::current()) noexcept {
    return SourceLocation(here);
  }
#else
  [[gnu::always_inline]] VARNU_SOURCE_LOCATION_EVAL SourceLocation(
      const char* file = __builtin_FILE(), unsigned line = __builtin_LINE(),
      unsigned column = __builtin_COLUMN()) noexcept
      : file_(in_tree(file)), line_(line), column_(column) {}

  // The place of the call, as std::source_location::current(); not for default arguments.
  [[gnu::always_inline]] static VARNU_SOURCE_LOCATION_EVAL SourceLocation
  current(const char* file = __builtin_FILE(), unsigned line = __builtin_LINE(),
          unsigned column = __builtin_COLUMN()) noexcept {
    return SourceLocation(file, line, column);
  }
#endif

  // The path from the root of the source tree; a file outside the tree keeps the name it was given.
  constexpr const char* file_name() const noexcept { return file_; }
  constexpr unsigned line() const noexcept { return line_; }
  constexpr unsigned column() const noexcept { return column_; }

 private:
  // This header's place in the tree. What precedes it in the name the compiler gives this header is
  // how the same compilation spells the root of the tree in every other file name.
  static constexpr std::string_view PLACE = "src/platform/source_location.hpp";
  static constexpr std::string_view SELF = __FILE__;
  static constexpr std::string_view ROOT =
      SELF.ends_with(PLACE) ? SELF.substr(0, SELF.size() - PLACE.size()) : std::string_view{};

  // A pointer into the name itself, past the root: nothing is copied.
  [[gnu::always_inline]] static constexpr const char* in_tree(const char* file) noexcept {
    for (std::size_t i = 0; i < ROOT.size(); ++i) {
      if (file[i] != ROOT[i]) return file;  // also stops at the end of a shorter name
    }
    return file + ROOT.size();
  }

  const char* file_;
  unsigned line_;
  unsigned column_;
};

}  // namespace varnu::platform

#undef VARNU_SOURCE_LOCATION_EVAL
