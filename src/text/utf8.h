// UTF-8: the one check of whether bytes are well-formed, and repair for
// showing arbitrary bytes (arguments, paths) as text.
#pragma once

#include <string>
#include <string_view>

namespace text {

// Whether the bytes are well-formed UTF-8: no stray continuation byte, no
// truncated, overlong or surrogate sequence, nothing above U+10FFFF. Runs of
// ASCII, nearly all of a journal, are passed eight bytes at a time.
bool is_valid_utf8(std::string_view bytes);

// The bytes as UTF-8, each maximal invalid subpart replaced by one U+FFFD
// (the same replacements as WHATWG's decoder), so that messages always hold
// valid text however the bytes came in.
std::string lossy_utf8(std::string_view bytes);

}  // namespace text
