/*
 * Runs a program with posix_spawnp and gives back what it wrote to standard output, with its exit
 * status. The file actions set up the child's descriptors, the parent then reads a pipe until it
 * ends, and only then waits for the child. That order matters: a child with more output than the
 * pipe holds would block while the parent waited for it to exit.
 */
#include "server/spawn.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "store/sys.h"

extern char** environ;

namespace server {

Result<CommandResult> run_command(const std::string& program,
                                  const std::vector<std::string>& args) {
  int pipefd[2];
#ifdef __linux__
  if (::pipe2(pipefd, O_CLOEXEC) != 0) return fail(store::os_error_text(errno));
#else
  if (::pipe(pipefd) != 0) return fail(store::os_error_text(errno));
  ::fcntl(pipefd[0], F_SETFD, FD_CLOEXEC);
  ::fcntl(pipefd[1], F_SETFD, FD_CLOEXEC);
#endif
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  // The copy at 1 does not inherit close-on-exec, so it outlives the exec while both pipe ends
  // close.
  posix_spawn_file_actions_adddup2(&fa, pipefd[1], 1);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  // Whatever was opened without close-on-exec stays with the server.
  posix_spawn_file_actions_addclosefrom_np(&fa, 3);
#endif
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  int rc = ::posix_spawnp(&pid, program.c_str(), &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  ::close(pipefd[1]);
  // posix_spawnp returns the error number itself; errno need not be set.
  if (rc != 0) {
    ::close(pipefd[0]);
    return fail(store::os_error_text(rc));
  }
  // The parent's write end must be closed by now, or read would never report the end of the
  // output.
  CommandResult out;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(pipefd[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.output.append(buf, static_cast<std::size_t>(n));
  }
  ::close(pipefd[0]);
  int status = 0;
  // Waiting also reaps the child, which would otherwise stay a zombie.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return fail(store::os_error_text(errno));
  }
  if (WIFEXITED(status)) out.exit_status = WEXITSTATUS(status);
  return out;
}

}  // namespace server
