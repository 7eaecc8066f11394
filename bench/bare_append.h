// What a commit's own sync costs: the same bytes appended to a file in the
// same folder and fully synced, as the journal's appender does.
#pragma once

#include <fcntl.h>

#include <string>

#include "store/sys.h"

// Open for appending, write, full sync, close.
inline bool bare_append(const std::string& path, const std::string& bytes) {
  const int fd = store::sys_open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const bool ok = store::sys_write_all(fd, bytes) && store::full_sync(fd).ok();
  return store::sys_close(fd) == 0 && ok;
}
