#pragma once
// Strict UTF-8 validation, shared by the command line and the xyz reader.

#include <string_view>

namespace varnu::platform {

// Well-formed UTF-8: shortest forms only, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view text);

}  // namespace varnu::platform
