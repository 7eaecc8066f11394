#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "journal/journal.h"
#include "store/parallel.h"
#include "store/safe_write.h"
#include "store/sys.h"

namespace journal {

namespace {

Status write_and_sync(int fd, std::span<const std::string_view> parts) {
  for (std::string_view p : parts) {
    if (!store::sys_write_all(fd, p)) return fail(store::os_error_text(errno));
  }
  return store::full_sync(fd);
}

// Transactions of fewer entries are formatted in one part.
constexpr std::size_t PART_ENTRIES = 4096;

// The entries' lines, each ended by LF, in parts written one after the
// other: a large transaction is formatted side by side.
std::vector<std::string> formatted(std::span<const JournalEntry> entries) {
  std::vector<std::string> parts(store::part_count(entries.size(), PART_ENTRIES));
  store::for_each_part(parts.size(), [&](std::size_t k) {
    const std::size_t from = k * entries.size() / parts.size();
    const std::size_t to = (k + 1) * entries.size() / parts.size();
    for (const JournalEntry& e : entries.subspan(from, to - from)) {
      append_line(parts[k], e);
      parts[k] += '\n';
    }
  });
  return parts;
}

Failure cannot_write(const std::string& path, const std::string& why) {
  return fail("cannot write the change history " + path + ": " + why);
}

}  // namespace

Status write_synced(int fd, std::string_view bytes) {
  Status s = write_and_sync(fd, std::span<const std::string_view>(&bytes, 1));
  if (store::sys_close(fd) != 0 && s) return fail(store::os_error_text(errno));
  return s;
}

Status append_lines(const std::string& path, std::span<const JournalEntry> entries) {
  const std::vector<std::string> buffer = formatted(entries);
  const std::vector<std::string_view> parts(buffer.begin(), buffer.end());

  bool created = true;
  int fd = store::sys_open(path, O_WRONLY | O_APPEND | O_CREAT | O_EXCL, 0600);
  if (fd < 0 && errno == EEXIST) {
    created = false;
    fd = store::sys_open(path, O_WRONLY | O_APPEND);
  }
  if (fd < 0) return cannot_write(path, store::os_error_text(errno));

  // Where the file ends now: a failed append is cut back to here.
  struct stat st;
  if (store::sys_fstat(fd, &st) != 0) {
    int err = errno;
    store::sys_close(fd);
    return cannot_write(path, store::os_error_text(err));
  }
  auto before = st.st_size;

  Status s = write_and_sync(fd, parts);
  // A new file's name is durable only once its folder is synced; until then
  // the commit is not safe to report.
  if (s && created) s = store::sync_folder(store::folder_of(path));
  if (!s) {
    // Some bytes may have reached the file. Unless they are taken back, the
    // next start would read a change reported as failed as committed. If
    // even this fails, the caller takes no more changes.
    if (store::sys_ftruncate(fd, before) == 0) (void)store::full_sync(fd);
    store::sys_close(fd);
    return cannot_write(path, s.error());
  }
  // The lines are synced: a failed close loses nothing, so they stand.
  store::sys_close(fd);
  return Status::success();
}

}  // namespace journal
