// Runs the built corvaned with command lines that end before any file is
// looked at, and checks its output bytes and exit status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "store/sys.h"

extern char** environ;

namespace {

// The path is fixed when the test is built. The argv0 given to run_corvaned changes only the name
// the program sees, not which program runs.
const char kBinary[] = CV_BINARY_DIR "/corvaned";

struct Outcome {
  int status = -1;  // exit status, or -1 when ended by a signal
  int signal = 0;
  std::string out;
  std::string err;
};

// Starts the program under argv0 with args and collects both outputs until
// it ends. With out_closed, its standard output is a pipe nobody reads.
Outcome run_corvaned(const std::vector<std::string>& args, const std::string& argv0 = "corvaned",
                     bool out_closed = false) {
  Outcome run;
  int out_pipe[2];
  int err_pipe[2];
  if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) {
    ADD_FAILURE() << "pipe failed";
    return run;
  }
  std::vector<std::string> words = {argv0};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  // The child keeps only the copies that dup2 puts on 0, 1 and 2, because those do not inherit
  // close-on-exec. The four original ends vanish at execve.
  for (int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) {
    fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  // Closed before the fork, so the child gets no copy of the reading end either. With no reader
  // left, a write to the pipe cannot succeed.
  if (out_closed) {
    close(out_pipe[0]);
    out_pipe[0] = -1;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    int null_in = open("/dev/null", O_RDONLY);
    dup2(null_in, 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    execve(kBinary, argv.data(), environ);
    // Reached only when execve fails. _exit leaves out the exit handlers and stream flushing that
    // the child copied from the test process, and 127 then shows up as a status that no case
    // expects.
    _exit(127);
  }
  // While the parent held a writing end, read would never report end of file and the loop below
  // would run into its time limit.
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (pid < 0) {
    ADD_FAILURE() << "fork failed";
    return run;
  }
  struct Stream {
    int fd;
    std::string* into;
  };
  // Both pipes are watched together. Reading one to its end first could hang, with the program
  // blocked on the other one once that is full.
  std::vector<Stream> open_streams = {{err_pipe[0], &run.err}};
  if (out_pipe[0] >= 0) open_streams.push_back({out_pipe[0], &run.out});
  while (!open_streams.empty()) {
    std::vector<pollfd> fds;
    for (const Stream& s : open_streams) fds.push_back({s.fd, POLLIN, 0});
    // The 10 seconds count from the last activity on a pipe, not from the start of the run.
    const int ready = poll(fds.data(), fds.size(), 10000);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      ADD_FAILURE() << "no output from corvaned within 10 s";
      break;
    }
    // Going backwards keeps fds[i] and open_streams[i] matched: erasing entry i moves only entries
    // that were already handled.
    for (std::size_t i = fds.size(); i-- > 0;) {
      // A hang-up also sets revents, without POLLIN being needed, so the read that returns 0 and
      // retires the stream still takes place.
      if (fds[i].revents == 0) continue;
      char buf[4096];
      const ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        open_streams[i].into->append(buf, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        open_streams.erase(open_streams.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
  }
  for (const Stream& s : open_streams) close(s.fd);
  int ws = 0;
  while (waitpid(pid, &ws, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(ws)) run.status = WEXITSTATUS(ws);
  if (WIFSIGNALED(ws)) run.signal = WTERMSIG(ws);
  return run;
}

// Compared byte for byte with the output, so a change to the program's help, its version included,
// has to be made here too. The text starts directly after the opening parenthesis, as a line break
// there would count as output.
const std::string kHelp = R"(corvaned: the Corvanum server, v0.1.17a alpha

Usage:
  corvaned -d dir [-G] [-k keyfile] [-T seconds[,seconds]] [-W socket -K keyfile]
                                serve the data in dir, in the foreground
  corvaned -d dir -i file.csv     fill an empty dir from file.csv and the files beside it
  corvaned -d dir -e file.csv     write the data as file.csv and the files beside it
  corvaned setup [option...]       set it up as a service: runs corvane-setup (-n: dry run)
  corvaned teardown [option...]    undo that, saving the data first: runs corvane-teardown
  corvaned -h | -V

The data is kept in dir/corvane.journal, a journal of every change. The account that runs the
server reaches it with
  corvane -S dir/corvaned.sock
and other people through SSH, where the forced command is corvaned-session (corvane -R). Who
may come in through SSH, and as what, is in dir/users and dir/roles. The folder must not be
writable by others (chmod 700, or 750 with -G). No network port is ever opened, and nothing is
installed or started unless an administrator runs setup.

Options:
  -d, --dir DIR        The data folder
  -i, --import FILE    Import the CSV files named after FILE into an empty data folder
  -e, --export FILE    Export the data as CSV files named after FILE (never over existing files)
  -G, --group          Let the folder's group reach the session socket (for a separate SSH account)
  -k, --session-key FILE
                       The SSH helper must send the key in FILE (corvaned-session -k), so that
                       only programs that can read it can name a person: one line of 64 hex digits
  -T, --idle S[,S]     Close SSH sessions idle this many seconds (people, admins; default 900,600)
  -W, --web SOCKET     Also answer the web page on SOCKET, for nginx (mode 0660, this account's
                       group); people are named by their client certificates
  -K, --web-key FILE   The key nginx sends with every request (X-CV-Proxy-Key), needed with -W:
                       one line of 64 hex digits, in a file only this account can read
  -h, --help           Show this text
  -V, --version        Show the version

Environment: LOGNAME, USER (who an import is recorded as), PATH (to find id).
Exit status: 0 done, 1 error, 2 usage error.
)";

const std::string kVersionLine = "corvaned (Corvanum v0.1.17a alpha, built 2026-10-24)\n";
const std::string kTry = "Try 'corvaned -h' for more information.\n";

struct Case {
  std::vector<std::string> args;
  int status;
  std::string out;
  std::string err;
};

// Help wins over everything beside it: -h with -V, -i and -e prints the help and ends with 0.
// Usage errors leave standard output empty, write the reason and the hint to standard error, and
// end with 2.
TEST(CorvanedCommandLine, OutputAndStatus) {
  const std::vector<Case> cases = {
      {{"-h"}, 0, kHelp, ""},
      {{"--help"}, 0, kHelp, ""},
      {{"-h", "-V", "-i", "a", "-e", "b"}, 0, kHelp, ""},
      {{"-V"}, 0, kVersionLine, ""},
      {{"--version"}, 0, kVersionLine, ""},
      {{"--help=x"}, 2, "", "corvaned: -h takes no value\n" + kTry},
      {{}, 2, "", "corvaned: the data folder is needed: -d DIR\n" + kTry},
      {{"-d", "x", "y"}, 2, "", "corvaned: no operands are taken ('y')\n" + kTry},
  };
  for (const Case& c : cases) {
    // The brackets show where each argument begins and ends in a failure message, as in
    // [-d][x][y]. The case without arguments shows as nothing.
    std::string shown;
    for (const std::string& a : c.args) shown += "[" + a + "]";
    const Outcome r = run_corvaned(c.args);
    EXPECT_EQ(r.signal, 0) << shown;
    EXPECT_EQ(r.status, c.status) << shown;
    EXPECT_EQ(r.out, c.out) << shown;
    EXPECT_EQ(r.err, c.err) << shown;
  }
}

TEST(CorvanedCommandLine, NameIsFixedWhateverItWasStartedAs) {
  // Messages must begin with corvaned even when argv0 is a long path, so the expected text holds
  // neither the path nor its last part.
  const Outcome r = run_corvaned({"-x"}, "/usr/local/bin/some-other-name");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "corvaned: unknown option -x\n" + kTry);
  const Outcome v = run_corvaned({"-V"}, "other");
  EXPECT_EQ(v.out, kVersionLine);
}

// With the broken-pipe signal ignored a lost help text is an error that the
// program reports, not a silent death nor a success.
TEST(CorvanedCommandLine, HelpIntoClosedPipeFails) {
  const Outcome r = run_corvaned({"-h"}, "corvaned", /*out_closed=*/true);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.status, 1);
  // The reason is built from EPIPE by the store's own function, so the test does not depend on how
  // a given system words that error.
  EXPECT_EQ(r.err,
            "corvaned: cannot write to standard output: " + store::os_error_text(EPIPE) + "\n");
}

}  // namespace
