#include "platform/source_location.hpp"

#include <cstddef>

namespace varnu::platform {

namespace {

// This file's place in the tree. What precedes it in the name the compiler gives this file is how
// the build spells the root, as it does for the other files it compiles the same way. (A prefix
// map that rewrote more than the root would leave the root unknown.)
constexpr std::string_view PLACE = "src/platform/source_location.cpp";
constexpr std::string_view SELF = __FILE__;
constexpr bool ROOT_KNOWN = SELF.ends_with(PLACE);
constexpr std::string_view ROOT = ROOT_KNOWN ? SELF.substr(0, SELF.size() - PLACE.size()) : "";

// A path relative to the root that does not climb out of it.
bool inside(std::string_view rest) { return !rest.starts_with('/') && !rest.starts_with("../"); }

// For a name spelt otherwise than this build spells the root (a tree reached through a symbolic
// link, say): the last component `src` or `tests` starts the path in the tree. No directory below
// the top of the tree has either name (keep it so), so the last one is the tree's own, whatever
// names come above the root (/home/me/src/varnu/src/..., /usr/src/debug/varnu/src/...). A name
// outside the tree is cut as well if it has such a component, but locations come from varnu's own
// code only.
std::string_view from_last_tree_directory(std::string_view file) {
  for (std::size_t start = file.size(); start > 0; --start) {
    const std::size_t at = start - 1;
    if (at != 0 && file[at - 1] != '/') continue;
    const std::string_view rest = file.substr(at);
    if (rest.starts_with("src/") || rest.starts_with("tests/")) return rest;
  }
  return file;
}

}  // namespace

std::string_view path_in_tree(std::string_view file, std::string_view root) noexcept {
  if (file.starts_with(root) && inside(file.substr(root.size()))) return file.substr(root.size());
  return from_last_tree_directory(file);
}

std::string_view path_in_tree(std::string_view file) noexcept {
  return ROOT_KNOWN ? path_in_tree(file, ROOT) : from_last_tree_directory(file);
}

}  // namespace varnu::platform
