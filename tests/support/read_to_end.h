// All that a socket or pipe gives until its other end closes, a read fails
// or its receive timeout passes.
#pragma once

#include <unistd.h>

#include <string>

namespace test_support {

inline std::string read_to_end(int fd) {
  std::string got;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  return got;
}

}  // namespace test_support
