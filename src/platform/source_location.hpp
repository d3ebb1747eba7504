#pragma once
// The place in the source where something arose. The file keeps the name the compiler gives it,
// as the build spelt the path and its prefix maps rewrote it (an absolute path, a packager's
// /usr/src/debug/..., ./src/...); `path_in_tree` cuts it to the path from the root of the source
// tree (src/..., tests/...) where a report or a record is written. The cut is not left to a prefix
// map of varnu's own, so that debug information keeps the paths the builder chose.

#include <string_view>

// The column of the call: clang has a builtin for it, g++ (12) only std::source_location.
#if defined(__has_builtin)
#if __has_builtin(__builtin_COLUMN)
#define VARNU_CALL_COLUMN() __builtin_COLUMN()
#endif
#endif
#if !defined(VARNU_CALL_COLUMN)
#include <source_location>
#define VARNU_CALL_COLUMN() std::source_location::current().column()
#endif

namespace varnu::platform {

class SourceLocation {
 public:
  // The place where it is made: as a default argument, `SourceLocation location = {}` names the
  // call.
  constexpr SourceLocation(const char* file = __builtin_FILE(), unsigned line = __builtin_LINE(),
                           unsigned column = VARNU_CALL_COLUMN()) noexcept
      : file_(file), line_(line), column_(column) {}

  // The place of the call, as std::source_location::current().
  static constexpr SourceLocation current(SourceLocation here = {}) noexcept { return here; }

  // The name the compiler gives the file.
  constexpr const char* file_name() const noexcept { return file_; }
  constexpr unsigned line() const noexcept { return line_; }
  constexpr unsigned column() const noexcept { return column_; }

 private:
  const char* file_;
  unsigned line_;
  unsigned column_;
};

// The path of a file from the root of the source tree, as a part of `file` itself: what follows
// `root` (how the build spells the root) when `file` starts with it and the rest stays inside the
// tree; else, from the last path component that is `src` or `tests`, the tree's two directories of
// sources; else the whole name, as for a file outside the tree.
std::string_view path_in_tree(std::string_view file, std::string_view root) noexcept;

// The same with the root as this build spells it, known from this library's own file names.
std::string_view path_in_tree(std::string_view file) noexcept;

}  // namespace varnu::platform

#undef VARNU_CALL_COLUMN
