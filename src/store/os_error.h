// The text of an errno value, safe to take from any thread. Header only: the
// SSH helper uses it without linking the store.
#pragma once

#include <string.h>

#include <string>

namespace store {

namespace detail {

// strerror_r comes in two forms: the XSI one returns 0 and fills the buffer,
// the GNU one returns the text, which need not be in the buffer.
inline const char* error_text_from(int result, const char* buf) {
  return result == 0 ? buf : nullptr;
}
inline const char* error_text_from(const char* result, const char*) { return result; }

}  // namespace detail

// "{description} (os error {number})".
inline std::string os_error_text(int err) {
  char buf[256];
  buf[0] = '\0';
  const char* said = detail::error_text_from(::strerror_r(err, buf, sizeof buf), buf);
  std::string out = said && *said ? said : "Unknown error";
  return out + " (os error " + std::to_string(err) + ")";
}

}  // namespace store
