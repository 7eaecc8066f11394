// Reading a whole file into memory, with the system's error when it cannot.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <string>

#include "result.h"

namespace store {

struct FileBytes {
  std::string bytes;
  int err = 0;        // the errno of a failure, 0 on success
  std::string error;  // its text, "{description} (os error {number})"
  // What the descriptor that was read says of its file, so that a caller
  // judges that file rather than whatever the name leads to later;
  // stat_err is the errno when it could not be told (the bytes are read
  // all the same).
  struct stat st {};
  int stat_err = 0;
  bool ok() const { return err == 0; }
};

// Reads at most `limit` bytes and one more, so that a caller can tell a file
// over its limit from one that just fits.
FileBytes read_file(const std::string& path, std::size_t limit);
// Every byte, however many.
FileBytes read_file(const std::string& path);
// The same from a descriptor the caller opened and still owns, from where
// it stands to its end.
FileBytes read_rest(int fd, std::size_t limit);

}  // namespace store
