// Whether a member name matches the caller's file-spec, with '*' and '?' and
// the shortcuts "*.*" and "*.", by the matcher's own rules (not DOS's).
#pragma once

#include <string_view>

// pattern: upper-cased by the caller, cut to 13; name: cut to 12 and
// upper-cased here. Neither is changed.
bool match_filespec(std::string_view pattern, std::string_view name);
