/*
 * Reads a descriptor to its end into one string that grows as needed. The path forms open the file
 * and hand over to read_rest, and a failed open or read leaves through failed, which drops any
 * bytes already read.
 */
#include "store/read_file.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "store/sys.h"

namespace store {

namespace {

FileBytes failed(FileBytes out, int err) {
  out.bytes.clear();
  out.err = err;
  out.error = os_error_text(err);
  return out;
}

}  // namespace

FileBytes read_rest(int fd, std::size_t limit) {
  FileBytes out;
  // One byte past the limit tells a file that is too large.
  const std::size_t cap = limit + 1;
  std::size_t size = 65536;
  if (sys_fstat(fd, &out.st) != 0) {
    out.stat_err = errno;
  } else if (out.st.st_size > 0) {
    // The extra byte leaves room for the read that finds the end: a 10-byte file gets 11, the
    // first read takes 10 and the next returns 0 without the buffer growing.
    size = static_cast<std::size_t>(out.st.st_size) + 1;
  }
  out.bytes.resize(std::min(size, cap));
  std::size_t have = 0;
  while (have < cap) {
    if (have == out.bytes.size()) out.bytes.resize(std::min(cap, out.bytes.size() * 2));
    ssize_t n = sys_read(fd, out.bytes.data() + have, out.bytes.size() - have);
    if (n < 0) return failed(std::move(out), errno);
    if (n == 0) break;
    have += static_cast<std::size_t>(n);
  }
  out.bytes.resize(have);
  return out;
}

FileBytes read_file(const std::string& path, std::size_t limit) {
  Fd fd(sys_open(path, O_RDONLY));
  if (!fd) return failed(FileBytes{}, errno);
  return read_rest(fd.get(), limit);
}

FileBytes read_file(const std::string& path) {
  // The largest value itself would make limit + 1 wrap to 0, and nothing would be read.
  return read_file(path, std::numeric_limits<std::size_t>::max() - 1);
}

}  // namespace store
