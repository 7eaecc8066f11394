// UTF-8 repair for showing arbitrary bytes (arguments, paths) as text.
#pragma once

#include <string>
#include <string_view>

namespace text {

// The bytes as UTF-8, each maximal invalid subpart replaced by one U+FFFD
// (the same replacements as WHATWG's decoder), so that messages always hold
// valid text however the bytes came in.
std::string lossy_utf8(std::string_view bytes);

}  // namespace text
