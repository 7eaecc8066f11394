/*
 * Starts a program with posix_spawnp, collects its output when asked and waits for it to end. File
 * actions set up the child's descriptors, and its environment is this process's own with the
 * command's entries laid over it. The system calls go through the sys_ wrappers, so a planned
 * fault can strike at the pipe, the spawn, a read or the wait.
 */
#include "store/command.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include "store/sys.h"

extern char** environ;

namespace store {

namespace {

// Only the part before "=" is compared: an inherited LANG=a goes when replace holds LANG=b, which
// is then added at the end. Entries of replace are not compared with each other.
std::vector<std::string> environment(const std::vector<std::string>& replace) {
  std::vector<std::string> out;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    std::string_view entry(*e);
    std::string_view name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const std::string& r : replace) {
      if (std::string_view(r).substr(0, r.find('=')) == name) replaced = true;
    }
    if (!replaced) out.emplace_back(entry);
  }
  out.insert(out.end(), replace.begin(), replace.end());
  return out;
}

}  // namespace

std::optional<Ran> run_command(const Command& cmd) {
  int fds[2] = {-1, -1};
  if (cmd.capture && sys_pipe(fds) != 0) return std::nullopt;

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  if (cmd.capture) {
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  } else {
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  // A descriptor opened without close-on-exec elsewhere stays behind too.
  posix_spawn_file_actions_addclosefrom_np(&fa, 3);
#elif defined(__APPLE__)
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_CLOEXEC_DEFAULT);
#endif

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(cmd.program.c_str()));
  for (const std::string& a : cmd.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> env = environment(cmd.env);
  std::vector<char*> envp;
  // These pointers lead into env's strings, so env must stay unchanged until the spawn has
  // returned.
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = 0;
  int rc = sys_spawn(&pid, cmd.program, &fa, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  // Must come before the reading: while this process holds a write end, read never reports the end
  // of output and the loop would hang.
  if (cmd.capture) sys_close(fds[1]);
  if (rc != 0) {
    if (cmd.capture) sys_close(fds[0]);
    return std::nullopt;
  }

  Ran out;
  if (cmd.capture) {
    char buf[4096];
    // Read to the end before waiting, or a child with more output than the pipe holds would block
    // while this side waits for it. A read error also ends the loop, so the child is still waited
    // for.
    for (;;) {
      ssize_t n = sys_read(fds[0], buf, sizeof buf);
      if (n <= 0) break;
      out.output.append(buf, static_cast<std::size_t>(n));
    }
    sys_close(fds[0]);
  }
  int status = 0;
  if (sys_waitpid(pid, &status) < 0) return std::nullopt;
  if (WIFEXITED(status)) out.exit_status = WEXITSTATUS(status);
  return out;
}

}  // namespace store
