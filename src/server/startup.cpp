/*
 * Walks the parsed options down one road, where a refusal prints one line to standard error and
 * gives exit status 1. The folder's kind and mode are judged first, and an export leaves before
 * the lock is taken. After that the guard in run's own frame holds the lock while the journal is
 * opened, an import runs or the server serves. Key files come after the lock because their owner
 * is compared with the lock file's.
 */
#include "server/startup.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <variant>

#include "core/access.h"
#include "core/state.h"
#include "lock/lock.h"
#include "server/jobs.h"
#include "server/key_file.h"
#include "server/serve.h"
#include "store/sys.h"
#include "text/text.h"
#include "text/utf8.h"

namespace server {

namespace {

// Gives 1 so that a caller can print and return the exit status in one statement; the note about
// -G ignores it and goes on.
int say(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  return 1;
}

int error(const std::string& message) { return say(std::string(kProgramName) + ": " + message); }

}  // namespace

int run(const Options& o) {
  const std::string folder = *o.data_dir;
  const std::string shown = text::lossy_utf8(folder);
  struct stat st {};
  if (store::sys_stat(folder, &st) != 0) {
    return error(shown + ": " + store::os_error_text(errno));
  }
  if (!S_ISDIR(st.st_mode)) return error(shown + " is not a folder");
  const unsigned bits = st.st_mode & 0777;
  // With -G the group may read and enter but not write: 0750 & 027 is 0 and passes, 0770 & 027 is
  // 020 and is refused. Without it 0750 & 077 is 050, refused as well.
  if (bits & (o.group ? 027u : 077u)) {
    return error(shown + " can be reached by other people (mode " + text::octal(bits) +
                 "); make it private with: chmod " + (o.group ? "750" : "700") + " " + shown);
  }
  if (o.export_file) return run_export(folder, *o.export_file);

  const std::string journal_path = folder + "/" + core::JOURNAL_NAME;
  auto taken = lock::acquire(journal_path);
  if (auto* e = std::get_if<lock::LockError>(&taken)) return error(e->fmt());
  // Declared before state, so on the way out the state is destroyed first and the lock let go
  // after it.
  lock::LockGuard guard = std::move(std::get<lock::LockGuard>(taken));

  auto state = core::open_data_folder(folder, false);
  if (!state) return error("will not start: " + state.error());
  // The lock is released when the guard goes, whatever the import's outcome.
  if (o.import_file) return run_import(*state, *o.import_file);

  if (auto lists = core::load_users_and_roles(folder); !lists) {
    return error("will not start: " + lists.error());
  }
  // Key files must belong to the account that made the lock file.
  struct stat lock_st {};
  // When this fails lock_st holds no real owner, and its zeroed uid would read as root, so
  // owner_known travels with it.
  const bool owner_known = store::sys_stat(guard.path(), &lock_st) == 0;
  WebOptions web;
  if (o.web_socket) {
    auto key = read_key_file(*o.web_key_file, owner_known, lock_st.st_uid);
    if (!key) return error("will not start: the web key: " + key.error());
    web.socket = o.web_socket;
    web.key = *key;
  }
  core::SessionConfig config;
  if (o.session_key_file) {
    auto key = read_key_file(*o.session_key_file, owner_known, lock_st.st_uid);
    if (!key) return error("will not start: the session key: " + key.error());
    config.session_key = *key;
  }
  if (o.group && !o.session_key_file) {
    say(std::string(kProgramName) +
        ": note: with -G, anyone in the folder's group who can run programs on this computer "
        "can reach the session socket and claim any name; with a separate SSH account for the "
        "helper, give both -k");
  }
  // The row rules' lookups, built now rather than by the first transaction.
  (void)state->model.rule_indexes();
  config.idle_people = o.idle_given ? o.idle_people : kIdlePeopleDefault;
  config.idle_admins = o.idle_given ? o.idle_admins : kIdleAdminsDefault;
  return serve(folder, std::move(state.value()), o.group, config, web);
}

}  // namespace server
