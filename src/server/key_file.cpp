// Standard library, POSIX, text and the store only: the SSH helper
// compiles this file without the server's other modules.
#include "server/key_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <utility>

#include "store/read_file.h"
#include "store/sys.h"
#include "text/text.h"

namespace server {

namespace {

// One line of the key and its LF, and one byte more to see that there is
// more; a longer file is never read further.
constexpr std::size_t READ_LIMIT = KEY_LENGTH + 2;

bool is_key_char(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

}  // namespace

std::string key_format_error(const std::string& path) {
  return path + " must hold one line of " + std::to_string(KEY_LENGTH) +
         " lowercase hexadecimal characters (openssl rand -hex 32)";
}

Result<std::string> read_key_file(const std::string& path, bool check_owner, uid_t expected_owner) {
  struct stat named;
  if (store::sys_lstat(path, &named) != 0) return fail(path + ": " + store::os_error_text(errno));
  if (S_ISLNK(named.st_mode))
    return fail(path + " is a symbolic link; the key must be a plain file");
  if (!S_ISREG(named.st_mode)) return fail(path + " is not a plain file");

  // Non-blocking, so that a pipe swapped in after the look-up cannot hang
  // the open; it is refused just below.
  store::Fd fd(store::sys_open(path, O_RDONLY | O_NOCTTY | O_NONBLOCK));
  if (!fd) return fail(path + ": " + store::os_error_text(errno));

  struct stat opened;
  if (store::sys_fstat(fd.get(), &opened) != 0) {
    return fail(path + ": " + store::os_error_text(errno));
  }
  if (opened.st_dev != named.st_dev || opened.st_ino != named.st_ino || !S_ISREG(opened.st_mode)) {
    return fail(path + " changed while it was being read; try again");
  }
  if (check_owner && opened.st_uid != expected_owner) {
    return fail(path + " belongs to user " + std::to_string(opened.st_uid) +
                ", not to the account the server runs as (" + std::to_string(expected_owner) +
                "); chown it");
  }
  if ((opened.st_mode & 077) != 0) {
    return fail(path + " can be read or changed by other people (mode " +
                text::octal(static_cast<unsigned>(opened.st_mode) & 0777) + "); chmod 600 it");
  }

  store::FileBytes read = store::read_rest(fd.get(), READ_LIMIT - 1);
  if (!read.ok()) return fail(key_format_error(path));
  std::string text = std::move(read.bytes);
  // Every byte of a key is ASCII, so the character test also refuses any
  // text that is not UTF-8.
  if (!text.empty() && text.back() == '\n') text.pop_back();
  if (text.size() != KEY_LENGTH) return fail(key_format_error(path));
  for (char c : text) {
    if (!is_key_char(c)) return fail(key_format_error(path));
  }
  return text;
}

}  // namespace server
