// A person reaching corvaned through a real OpenSSH server: the helper as
// the forced command of the person's key, HELLO, SINCE and BYE through it,
// the name fixed by the key whatever the client asks, and a wrong session key.
//
// The rig: a throw-away account whose home and authorized_keys are root's
// own (so sshd's strict mode checks pass under /tmp), an sshd on 127.0.0.1
// with its own host key and configuration, and corvaned with -k and -G, its
// data folder given to the account's group so that the helper, running as
// the account, can reach the session socket.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "e2e/client.h"
#include "text/codec.h"

extern char** environ;

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* HELPER = CV_BINARY_DIR "/corvaned-session";
constexpr const char* SSHD = "/usr/sbin/sshd";
constexpr const char* PERSON = "testperson";

const bool ignore_broken_pipe = [] {
  std::signal(SIGPIPE, SIG_IGN);
  return true;
}();

// A child process with its standard input on a pipe that the test writes,
// and its standard output and error collected as they come.
class Child {
 public:
  Child() = default;
  ~Child() { stop(SIGKILL); }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool start(const std::vector<std::string>& argv) {
    int in[2], out[2], err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) return false;
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) fcntl(fd, F_SETFD, FD_CLOEXEC);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    const int rc = posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    close(err[1]);
    if (rc != 0) {
      pid_ = -1;
      close(in[1]);
      close(out[0]);
      close(err[0]);
      return false;
    }
    in_ = in[1];
    reader_ = std::thread([this, o = out[0], e = err[0]] { collect(o, e); });
    return true;
  }

  bool write_in(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = write(in_, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }
  void close_in() {
    if (in_ >= 0) close(in_);
    in_ = -1;
  }

  // The next line of standard output, decoded; nullopt when none comes.
  std::optional<std::vector<std::string>> read_fields(
      std::chrono::milliseconds limit = REPLY_WAIT) {
    std::unique_lock<std::mutex> g(mu_);
    cv_.wait_for(g, limit, [&] { return out_.find('\n', taken_) != std::string::npos || done_; });
    const std::size_t lf = out_.find('\n', taken_);
    if (lf == std::string::npos) return std::nullopt;
    const std::string line = out_.substr(taken_, lf - taken_);
    taken_ = lf + 1;
    auto fields = text::decode_line(line);
    if (!fields) return std::nullopt;
    return *fields;
  }

  bool wait_for_err(std::string_view text, std::chrono::milliseconds limit = START_WAIT) {
    std::unique_lock<std::mutex> g(mu_);
    return cv_.wait_for(g, limit, [&] { return err_.find(text) != std::string::npos || done_; }) &&
           err_.find(text) != std::string::npos;
  }

  std::string err() {
    std::lock_guard<std::mutex> g(mu_);
    return err_;
  }
  std::string out() {
    std::lock_guard<std::mutex> g(mu_);
    return out_;
  }

  // The exit status once it ends within the limit; -1 when it had to be
  // killed or a signal ended it.
  int wait_exit(std::chrono::milliseconds limit = REPLY_WAIT) {
    if (pid_ < 0) return status_;
    const auto deadline = Clock::now() + limit;
    int status = 0;
    for (;;) {
      const pid_t r = waitpid(pid_, &status, WNOHANG);
      if (r == pid_) break;
      if (r < 0 && errno != EINTR) {
        status = -1;
        break;
      }
      if (Clock::now() >= deadline) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        status = -1;
        break;
      }
      std::this_thread::sleep_for(5ms);
    }
    pid_ = -1;
    status_ = status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    close_in();
    if (reader_.joinable()) reader_.join();
    return status_;
  }

  void stop(int sig) {
    if (pid_ > 0) {
      kill(pid_, sig);
      wait_exit(START_WAIT);
    }
    close_in();
    if (reader_.joinable()) reader_.join();
  }

 private:
  void collect(int out, int err) {
    std::vector<int> open_fds = {out, err};
    char buf[4096];
    while (!open_fds.empty()) {
      std::vector<pollfd> fds;
      for (int fd : open_fds) fds.push_back({fd, POLLIN, 0});
      if (poll(fds.data(), fds.size(), -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      for (std::size_t i = fds.size(); i-- > 0;) {
        if (fds[i].revents == 0) continue;
        const ssize_t n = read(fds[i].fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
          close(fds[i].fd);
          open_fds.erase(open_fds.begin() + static_cast<std::ptrdiff_t>(i));
          continue;
        }
        std::lock_guard<std::mutex> g(mu_);
        (fds[i].fd == out ? out_ : err_).append(buf, static_cast<std::size_t>(n));
        cv_.notify_all();
      }
    }
    for (int fd : open_fds) close(fd);
    std::lock_guard<std::mutex> g(mu_);
    done_ = true;
    cv_.notify_all();
  }

  pid_t pid_ = -1;
  int status_ = -1;
  int in_ = -1;
  std::thread reader_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::string out_;
  std::string err_;
  std::size_t taken_ = 0;
  bool done_ = false;
};

// Runs a command to its end with no input; its exit status (-1 when it
// could not run) and, when asked, its output and errors.
int run_command(const std::vector<std::string>& argv, std::string* output = nullptr) {
  Child c;
  if (!c.start(argv)) return -1;
  c.close_in();
  const int status = c.wait_exit(START_WAIT);
  if (output != nullptr) *output = c.out() + c.err();
  return status;
}

// A TCP port on 127.0.0.1 that nothing listens on right now.
int free_port() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  int port = -1;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
    port = ntohs(addr.sin_port);
  }
  close(fd);
  return port;
}

std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

std::string key_text(char c) { return std::string(64, c) + "\n"; }

// Everything the tests share, made once per test program and taken down in
// reverse: the account, the files, corvaned and sshd.
class Rig {
 public:
  // Empty when the rig stands; otherwise why not.
  std::string problem;

  Rig() { problem = build(); }

  ~Rig() {
    sshd_.stop(SIGTERM);
    server_.stop();
    if (account_made_) {
      std::string out;
      if (run_command({"/usr/sbin/userdel", account_}, &out) != 0) {
        ADD_FAILURE() << "userdel " << account_ << " failed: " << out;
      }
    }
  }

  // An ssh client as root, with the good or the wrong key, asking for
  // command (which the forced command overrides).
  bool connect(Child& ssh, bool good_key, const std::string& command = "") {
    std::vector<std::string> argv = {"ssh",       "-F",
                                     "/dev/null", "-T",
                                     "-p",        std::to_string(port_),
                                     "-i",        base_.file(good_key ? "good_id" : "wrong_id"),
                                     "-o",        "IdentitiesOnly=yes",
                                     "-o",        "BatchMode=yes",
                                     "-o",        "StrictHostKeyChecking=yes",
                                     "-o",        "UserKnownHostsFile=" + base_.file("known_hosts"),
                                     "-o",        "GlobalKnownHostsFile=/dev/null",
                                     "-o",        "ConnectTimeout=20",
                                     "-o",        "LogLevel=ERROR",
                                     "-l",        account_,
                                     "127.0.0.1"};
    if (!command.empty()) argv.push_back(command);
    return ssh.start(argv);
  }

  std::string sshd_log() { return sshd_.err(); }
  std::string server_log() { return server_.err(); }

 private:
  std::string build() {
#ifndef __linux__
    return "the rig makes a Linux account";
#endif
    if (geteuid() != 0) return "needs root, to make a test account and run sshd";
    if (access(SSHD, X_OK) != 0) return std::string(SSHD) + " is missing (scripts/deps.sh)";
    if (base_.path().empty() || chmod(base_.path().c_str(), 0755) != 0) return "no temp folder";

    account_ = "cvssh" + std::to_string(getpid());
    const std::string home = base_.file("home");
    std::string out;
    // The home is made below, root's own: authorized_keys then passes the
    // strict mode checks without any folder of the account's.
    for (int attempt = 0;; ++attempt) {
      const int rc = run_command(
          {"/usr/sbin/useradd", "-M", "-U", "-d", home, "-s", "/bin/sh", "-p", "*", account_},
          &out);
      if (rc == 0) break;
      // Another test program may hold the account files' lock for a moment.
      if (attempt == 50) return "useradd failed: " + out;
      std::this_thread::sleep_for(100ms);
    }
    account_made_ = true;
    const passwd* pw = getpwnam(account_.c_str());
    if (pw == nullptr) return "the new account is not found";
    const uid_t uid = pw->pw_uid;
    const gid_t gid = pw->pw_gid;

    // The helper runs as the account, which may not reach the build folder.
    const std::string bin = base_.file("bin");
    const std::string helper = bin + "/corvaned-session";
    std::error_code ec;
    std::filesystem::create_directory(bin, ec);
    std::filesystem::copy_file(HELPER, helper, ec);
    if (ec || chmod(bin.c_str(), 0755) != 0 || chmod(helper.c_str(), 0755) != 0) {
      return "cannot copy " + std::string(HELPER);
    }

    // The data folder: root's, readable by the account's group, which -G
    // gives the session socket.
    const std::string data = base_.file("data");
    if (mkdir(data.c_str(), 0750) != 0 || chown(data.c_str(), 0, gid) != 0 ||
        chmod(data.c_str(), 0750) != 0) {
      return "cannot make the data folder";
    }
    if (!write_file(data + "/users", std::string(PERSON) + " viewer,admin\n", 0644)) {
      return "cannot write users";
    }
    const std::string server_key = base_.file("server.key");
    if (!write_file(server_key, key_text('a'), 0600)) return "cannot write the server's key";
    // The helper's copies of the key belong to the account, which reads them.
    const std::string good_key = base_.file("good.key");
    const std::string wrong_key = base_.file("wrong.key");
    if (!write_file(good_key, key_text('a'), 0600) || !write_file(wrong_key, key_text('b'), 0600) ||
        chown(good_key.c_str(), uid, gid) != 0 || chown(wrong_key.c_str(), uid, gid) != 0) {
      return "cannot write the helper's keys";
    }
    if (!server_.start_serving(data, {"-k", server_key, "-G"})) {
      return "corvaned did not serve: " + server_.err();
    }

    // Keys: the host's, and two of the person's with different forced commands.
    for (const char* name : {"host_key", "good_id", "wrong_id"}) {
      if (run_command(
              {"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", "", "-f", base_.file(name)},
              &out) != 0) {
        return "ssh-keygen failed: " + out;
      }
    }
    const std::string socket = data + "/corvaned-session.sock";
    auto entry = [&](const std::string& key_file, const char* id) {
      return "restrict,command=\"" + helper + " -s " + socket + " -u " + PERSON + " -k " +
             key_file + "\" " +
             trimmed(read_file(base_.file(std::string(id) + ".pub")).value_or("")) + "\n";
    };
    const std::string ssh_dir = home + "/.ssh";
    if (mkdir(home.c_str(), 0755) != 0 || mkdir(ssh_dir.c_str(), 0755) != 0 ||
        !write_file(ssh_dir + "/authorized_keys",
                    entry(good_key, "good_id") + entry(wrong_key, "wrong_id"), 0644)) {
      return "cannot write authorized_keys";
    }

    // sshd wants its privilege separation folder, which a machine that never
    // started the system's sshd lacks.
    mkdir("/run/sshd", 0755);
    const std::string host_pub = trimmed(read_file(base_.file("host_key.pub")).value_or(""));
    for (int attempt = 0; attempt < 5; ++attempt) {
      port_ = free_port();
      const std::string config = "Port " + std::to_string(port_) +
                                 "\n"
                                 "ListenAddress 127.0.0.1\n"
                                 "HostKey " +
                                 base_.file("host_key") +
                                 "\n"
                                 "PidFile none\n"
                                 "UsePAM no\n"
                                 "StrictModes yes\n"
                                 "PubkeyAuthentication yes\n"
                                 "AuthenticationMethods publickey\n"
                                 "PasswordAuthentication no\n"
                                 "KbdInteractiveAuthentication no\n"
                                 "PermitRootLogin no\n"
                                 "AllowUsers " +
                                 account_ +
                                 "\n"
                                 "AuthorizedKeysFile .ssh/authorized_keys\n"
                                 "UseDNS no\n"
                                 "PrintMotd no\n"
                                 "PrintLastLog no\n"
                                 "X11Forwarding no\n"
                                 "AllowTcpForwarding no\n"
                                 "PermitTTY no\n"
                                 "LogLevel VERBOSE\n";
      if (!write_file(base_.file("sshd_config"), config, 0600) ||
          !write_file(base_.file("known_hosts"),
                      "[127.0.0.1]:" + std::to_string(port_) + " " + host_pub + "\n", 0600)) {
        return "cannot write the sshd configuration";
      }
      if (!sshd_.start({SSHD, "-D", "-e", "-f", base_.file("sshd_config")})) {
        return "cannot start sshd";
      }
      if (sshd_.wait_for_err("Server listening on 127.0.0.1 port " + std::to_string(port_))) {
        return "";
      }
      // The port was taken in between: try another.
      sshd_.stop(SIGTERM);
    }
    return "sshd did not listen: " + sshd_.err();
  }

  TempFolder base_;
  std::string account_;
  bool account_made_ = false;
  ServerProcess server_;
  Child sshd_;
  int port_ = -1;
};

class SshSession : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { rig_ = new Rig(); }
  static void TearDownTestSuite() {
    delete rig_;
    rig_ = nullptr;
  }
  void SetUp() override {
#ifndef __linux__
    GTEST_SKIP() << "the rig makes a Linux account";
#endif
    if (!rig_->problem.empty()) {
      if (geteuid() != 0) GTEST_SKIP() << rig_->problem;
      FAIL() << rig_->problem;
    }
  }
  void TearDown() override {
    if (HasFailure()) {
      std::cerr << "sshd:\n" << rig_->sshd_log() << "corvaned:\n" << rig_->server_log();
    }
  }

  static Rig* rig_;
};

Rig* SshSession::rig_ = nullptr;

std::string send_line(std::initializer_list<std::string_view> fields) {
  return text::encode_line(fields);
}

// The entries of SINCE 0 (each a journal line split on TAB) and the newest seq.
std::optional<std::vector<std::vector<std::string>>> since_all(Child& ssh) {
  if (!ssh.write_in(send_line({"SINCE", "0"}))) return std::nullopt;
  std::vector<std::vector<std::string>> entries;
  for (;;) {
    auto fields = ssh.read_fields();
    if (!fields || fields->empty()) return std::nullopt;
    if ((*fields)[0] == "END") return entries;
    if ((*fields)[0] != "E" || fields->size() != 2) return std::nullopt;
    entries.push_back(split_tabs((*fields)[1]));
  }
}

TEST_F(SshSession, HelloSinceAndByeAsThePersonOfTheKey) {
  Child ssh;
  ASSERT_TRUE(rig_->connect(ssh, true));

  ASSERT_TRUE(ssh.write_in(send_line({"HELLO", "1"})));
  auto hello = ssh.read_fields();
  ASSERT_TRUE(hello) << ssh.err();
  ASSERT_EQ(hello->size(), 6u);
  EXPECT_EQ((*hello)[0], "OK");
  EXPECT_EQ((*hello)[1], "corvaned");
  EXPECT_EQ((*hello)[2], "v0.1.17a");
  EXPECT_EQ((*hello)[4], "viewer,admin");
  EXPECT_EQ((*hello)[5], PERSON);

  // The login entry names the person and the way in.
  auto entries = since_all(ssh);
  ASSERT_TRUE(entries);
  ASSERT_FALSE(entries->empty());
  const std::vector<std::string>& login = entries->back();
  ASSERT_GE(login.size(), 15u);
  EXPECT_EQ(login[4], PERSON);
  EXPECT_EQ(login[5], "tui");
  EXPECT_EQ(login[10], "login");
  EXPECT_EQ(login[12], "ssh");
  EXPECT_EQ(login[13], "viewer,admin");

  // After BYE the session ends by itself: the client's input stays open.
  ASSERT_TRUE(ssh.write_in(send_line({"BYE"})));
  auto bye = ssh.read_fields();
  ASSERT_TRUE(bye);
  EXPECT_EQ(*bye, (std::vector<std::string>{"OK", "bye"}));
  EXPECT_EQ(ssh.wait_exit(), 0) << "ssh did not end after BYE; its errors: " << ssh.err();
  EXPECT_EQ(ssh.err(), "");
}

TEST_F(SshSession, PersonIsFixedWhateverTheClientAsks) {
  for (const std::string& command : {std::string("corvaned-session -s /tmp/other.sock -u root"),
                                     std::string("sh -i"), std::string("HELLO")}) {
    SCOPED_TRACE(command);
    Child ssh;
    ASSERT_TRUE(rig_->connect(ssh, true, command));
    // The name in HELLO is ignored on the session socket as well.
    ASSERT_TRUE(ssh.write_in(send_line({"HELLO", "1", "root"})));
    auto hello = ssh.read_fields();
    ASSERT_TRUE(hello) << ssh.err();
    ASSERT_EQ(hello->size(), 6u);
    EXPECT_EQ((*hello)[0], "OK");
    EXPECT_EQ((*hello)[5], PERSON);
    ASSERT_TRUE(ssh.write_in(send_line({"BYE"})));
    EXPECT_EQ(ssh.wait_exit(), 0) << ssh.err();
  }
}

TEST_F(SshSession, WrongSessionKeyIsRefused) {
  Child ssh;
  ASSERT_TRUE(rig_->connect(ssh, false));
  EXPECT_EQ(ssh.wait_exit(), 1);
  EXPECT_EQ(ssh.err(),
            "corvaned-session: the inventory server refused the session: ERR\tSESSION is said "
            "only by the SSH helper, first\n");
  EXPECT_EQ(ssh.out(), "");

  // The refusal is on record, for the person who may read it.
  Child good;
  ASSERT_TRUE(rig_->connect(good, true));
  ASSERT_TRUE(good.write_in(send_line({"HELLO", "1"})));
  ASSERT_TRUE(good.read_fields());
  auto entries = since_all(good);
  ASSERT_TRUE(entries);
  bool recorded = false;
  for (const std::vector<std::string>& e : *entries) {
    if (e.size() >= 14 && e[10] == "denied" && e[4] == "unknown" &&
        e[12] == "a SESSION line for testperson without the session key: not from the SSH helper") {
      recorded = true;
    }
  }
  EXPECT_TRUE(recorded) << "no denied entry for the wrong key";
  good.close_in();
  EXPECT_EQ(good.wait_exit(), 0);
}

}  // namespace
}  // namespace e2e
