// Reading a whole file into memory, with the system's error when it cannot.
#pragma once

#include <cstddef>
#include <string>

#include "result.h"

namespace store {

struct FileBytes {
  std::string bytes;
  int err = 0;        // the errno of a failure, 0 on success
  std::string error;  // its text, "{description} (os error {number})"
  bool ok() const { return err == 0; }
};

// Reads at most `limit` bytes and one more, so that a caller can tell a file
// over its limit from one that just fits.
FileBytes read_file(const std::string& path, std::size_t limit);

}  // namespace store
