/*
 * Supplies the steps of replacing a file safely, which callers put together: resolve links, name a
 * temporary sibling, write and sync it, move it into place, sync the folder. The functions share
 * no state, and all but the two that only work on path text go through the sys_ calls, so tests
 * can make them fail.
 */
#include "store/safe_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "store/sys.h"

namespace store {

namespace {

constexpr int MAX_LINKS = 40;

}  // namespace

// Works on the text alone: "a/b" gives "a", "/a" gives "/" and "a" gives ".".
std::string folder_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// A dangling link gives the name its target would have, since the failed lstat there ends the
// walk.
Result<std::string> follow_symlinks(const std::string& path) {
  std::string p = path;
  for (int seen = 0;; ++seen) {
    struct stat st;
    if (sys_lstat(p, &st) != 0) return p;
    if (!S_ISLNK(st.st_mode)) return p;
    // Stops loops: 39 links are followed, and a 40th fails.
    if (seen + 1 >= MAX_LINKS) return fail("too many levels of symbolic links");
    // A link's target can be longer than st_size claims (procfs says 0).
    std::string target(st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : 256, '\0');
    for (;;) {
      ssize_t n = sys_readlink(p, target.data(), target.size());
      if (n < 0) return fail(os_error_text(errno));
      // readlink cuts a long target without saying so, so a full buffer may mean more; only a
      // shorter answer is taken as whole.
      if (static_cast<std::size_t>(n) < target.size()) {
        target.resize(static_cast<std::size_t>(n));
        break;
      }
      target.resize(target.size() * 2);
    }
    if (!target.empty() && target[0] == '/') {
      p = target;
    } else {
      // A relative target counts from the link's own folder: "/a/b" pointing to "c" gives "/a/c".
      std::size_t slash = p.rfind('/');
      p = slash == std::string::npos ? target : p.substr(0, slash + 1) + target;
    }
  }
}

// For process 42, "/a/b" becomes "/a/b.42.tmp".
std::string temp_path(const std::string& path) {
  std::size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty()) name = "data";
  return folder + name + "." + std::to_string(static_cast<long>(::getpid())) + ".tmp";
}

// O_EXCL refuses an existing name, even a symbolic link, so the bytes never go into a file made by
// someone else. The name is cleared and tried once more; a second EEXIST is a failure.
Status write_new_file(const std::string& path, std::string_view bytes, unsigned mode) {
  constexpr int flags = O_WRONLY | O_CREAT | O_EXCL;
  int fd = sys_open(path, flags, 0600);
  if (fd < 0 && errno == EEXIST) {
    if (sys_unlink(path) != 0) return fail(os_error_text(errno));
    fd = sys_open(path, flags, 0600);
  }
  if (fd < 0) return fail(os_error_text(errno));

  std::string error;
  if (!sys_write_all(fd, bytes)) {
    error = os_error_text(errno);
  } else if (Status s = full_sync(fd); !s) {
    // The file stays at 0600 at most until its bytes are written and synced; fchmod then sets the
    // mode exactly, untouched by the umask.
    error = s.error();
  } else if (sys_fchmod(fd, mode) != 0) {
    error = os_error_text(errno);
  }
  if (error.empty()) {
    if (sys_close(fd) == 0) return Status::success();
    int err = errno;
    sys_unlink(path);
    return fail(os_error_text(err));
  }
  sys_unlink(path);
  sys_close(fd);
  return fail(error);
}

Status rename_new(const std::string& from, const std::string& to) {
  if (sys_rename_noreplace(from, to) == 0) return Status::success();
  // These say that the system cannot do such a rename. Others, EEXIST among them, are final. A
  // hard link also refuses an existing name, so the fallback keeps the promise.
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return fail(os_error_text(errno));
  if (sys_link(from, to) != 0) return fail(os_error_text(errno));
  // The file stands under both names now; the old one is only clean-up.
  sys_unlink(from);
  return Status::success();
}

Status sync_folder(const std::string& path) {
  int fd = sys_open(path.empty() ? std::string(".") : path, O_RDONLY);
  if (fd < 0) return fail(os_error_text(errno));
  Status s = full_sync(fd);
  sys_close(fd);
  return s;
}

void sync_path(const std::string& path) { (void)sync_folder(path); }

}  // namespace store
