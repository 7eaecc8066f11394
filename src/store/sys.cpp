#include "store/sys.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace store {

std::string os_error_text(int err) {
  return std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")";
}

Status full_sync(int fd) {
  for (;;) {
#ifdef F_FULLFSYNC
    if (::fcntl(fd, F_FULLFSYNC) == 0) return Status::success();
#else
    if (::fsync(fd) == 0) return Status::success();
#endif
    if (errno == EINTR) continue;
    return fail(os_error_text(errno));
  }
}

}  // namespace store
