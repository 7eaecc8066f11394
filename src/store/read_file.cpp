/*
 * Reads a file into a string that grows as needed, up to one byte past the limit. The size from
 * fstat is only a first guess; the end is found by a read of 0 bytes or by reaching the cap.
 */
#include "store/read_file.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>

#include "store/sys.h"

namespace store {

FileBytes read_file(const std::string& path, std::size_t limit) {
  FileBytes out;
  // Drops what was read so far, so a failure never carries part of a file.
  auto failed = [&out](int err) {
    out.bytes.clear();
    out.err = err;
    out.error = os_error_text(err);
    return out;
  };
  int fd = sys_open(path, O_RDONLY);
  if (fd < 0) return failed(errno);
  // One byte past the limit tells a file that is too large.
  const std::size_t cap = limit + 1;
  struct stat st {};
  std::size_t size = 65536;
  // The extra byte leaves room for the read that finds the end without growing the buffer.
  if (sys_fstat(fd, &st) == 0 && st.st_size > 0) size = static_cast<std::size_t>(st.st_size) + 1;
  out.bytes.resize(std::min(size, cap));
  std::size_t have = 0;
  while (have < cap) {
    if (have == out.bytes.size()) out.bytes.resize(std::min(cap, out.bytes.size() * 2));
    ssize_t n = sys_read(fd, out.bytes.data() + have, out.bytes.size() - have);
    if (n < 0) {
      // Kept first, because the close may change errno.
      int err = errno;
      sys_close(fd);
      return failed(err);
    }
    if (n == 0) break;
    have += static_cast<std::size_t>(n);
  }
  out.bytes.resize(have);
  sys_close(fd);
  return out;
}

}  // namespace store
