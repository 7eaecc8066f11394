/*
 * Turns the words "setup" and "teardown" into a run of the matching shell script beside the
 * program's own file. plan_script settles which file to run, or gives the reason not to, and for
 * root it first checks owner and mode of the script and its folder. run_setup then replaces the
 * process with the shell, so it returns only on failure.
 */
#include "server/setup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#if defined(__APPLE__)
#include <mach-o/dyld.h>
#endif

#include "csv/save_set.h"
#include "server/options.h"
#include "store/command.h"
#include "store/safe_write.h"
#include "store/sys.h"
#include "text/text.h"
#include "text/utf8.h"

namespace server {

namespace {

// For messages only, since a path may hold bytes that are not UTF-8; system calls get the path
// unchanged.
std::string shown(const std::string& path) { return text::lossy_utf8(path); }

// Where the running program's file is.
Result<std::string> own_program_path() {
#if defined(__APPLE__)
  std::uint32_t size = 0;
  // With no room given, the call fails and stores the size it needs, which the second call then
  // uses.
  _NSGetExecutablePath(nullptr, &size);
  std::string path(size, '\0');
  if (_NSGetExecutablePath(path.data(), &size) != 0) {
    return fail(store::os_error_text(ENAMETOOLONG));
  }
  // The size counts the closing zero byte, so the string is cut at the first one.
  path.resize(std::char_traits<char>::length(path.c_str()));
  return path;
#else
  std::string path(PATH_MAX, '\0');
  for (;;) {
    ssize_t n = store::sys_readlink("/proc/self/exe", path.data(), path.size());
    if (n < 0) return fail(store::os_error_text(errno));
    // readlink neither ends the text with a zero nor reports that it was cut, so a result that
    // fills the buffer may be incomplete. 4096 bytes in a buffer of 4096 lead to another try with
    // 8192.
    if (static_cast<std::size_t>(n) < path.size()) {
      path.resize(static_cast<std::size_t>(n));
      return path;
    }
    path.resize(path.size() * 2);
  }
#endif
}

// "/opt/x" gives "/opt", "/x" gives "/", and "x" gives ".".
std::string folder_or_dot(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Empty when the program could not be run or failed, so that the caller can try another. The
// output ends in a newline, hence the trim: "0\n" means root, "1000\n" does not.
std::optional<bool> id_says_root(const char* program) {
  store::Command cmd;
  cmd.program = program;
  cmd.args = {"-u"};
  cmd.capture = true;
  auto ran = store::run_command(cmd);
  if (!ran || ran->exit_status != 0) return std::nullopt;
  return text::trim(text::lossy_utf8(ran->output)) == "0";
}

}  // namespace

std::optional<std::string_view> setup_script_name(std::string_view word) {
  if (word == "setup") return "corvane-setup";
  if (word == "teardown") return "corvane-teardown";
  return std::nullopt;
}

// Passes only what root owns and neither group nor others may write. Mode 0755 passes, since 0755
// & 022 is 0; 0775 leaves 020 and is refused.
Status check_root_owned(const std::string& path) {
  struct stat st {};
  if (store::sys_stat(path, &st) != 0) {
    return fail(shown(path) + ": " + store::os_error_text(errno));
  }
  if (st.st_uid != 0) {
    return fail(shown(path) + " belongs to user " + std::to_string(st.st_uid) +
                ", not root; install it as root (chown root " + shown(path) + ")");
  }
  const unsigned bits = st.st_mode & 0777;
  if (bits & 022) {
    return fail(shown(path) + " can be changed by others (mode " + text::octal(bits) +
                "); make it root's alone (chmod go-w " + shown(path) + ")");
  }
  return Status::success();
}

// Gives the run, or the reason against it as text. The word must be one that setup_script_name
// knows, or the script's name comes out empty.
std::variant<ScriptRun, std::string> plan_script(const Result<std::string>& own_path,
                                                 std::string_view word,
                                                 const std::vector<std::string>& rest,
                                                 bool as_root) {
  const std::string name(setup_script_name(word).value_or(""));
  if (!own_path) {
    return "cannot tell where this program is (" + own_path.error() + "), so cannot find " + name;
  }
  const std::size_t slash = own_path->rfind('/');
  // Keeps the slash, so the script is looked for in the program's own folder.
  const std::string script =
      (slash == std::string::npos ? std::string() : own_path->substr(0, slash + 1)) + name;
  struct stat st {};
  if (store::sys_stat(script, &st) != 0) {
    return shown(script) + " is not there; install it beside " + std::string(kProgramName);
  }
  // Without root the script gets no more rights than its caller already has, so the owner checks
  // are left out.
  if (!as_root) return ScriptRun{script, rest};

  auto refuse = [&name](const std::string& why) {
    return "will not run " + name + " as root: " + why;
  };
  // The folder counts as much as the file: whoever may write in it can put another file under the
  // same name.
  if (Status s = check_root_owned(folder_or_dot(script)); !s) return refuse(s.error());
  if (Status s = check_root_owned(script); !s) return refuse(s.error());
  const std::optional<std::string> real = store::sys_realpath(script);
  if (!real) return refuse(shown(script) + ": " + store::os_error_text(errno));
  const std::string& canonical = *real;
  // A differing real path means that a link was followed, so the target and its folder have to
  // pass the same checks.
  if (!csv::same_path(canonical, script)) {
    if (Status s = check_root_owned(folder_or_dot(canonical)); !s) return refuse(s.error());
    if (Status s = check_root_owned(canonical); !s) return refuse(s.error());
  }
  // The file that was checked is the one that runs: the name given could be
  // pointed elsewhere between the checks and the exec.
  return ScriptRun{canonical, rest};
}

// Asks /proc/self for its owner first, and where that is missing runs id by its full path, so PATH
// has no say. When nothing answers it reports root, the stricter choice, because it turns the
// checks in plan_script on.
bool running_as_root() {
  struct stat st {};
  if (store::sys_stat("/proc/self", &st) == 0) return st.st_uid == 0;
  for (const char* id : {"/usr/bin/id", "/bin/id"}) {
    if (auto root = id_says_root(id)) return *root;
  }
  return true;
}

// Needs at least one argument, the word itself; the rest are handed to the script in order.
int run_setup(const std::vector<std::string>& args) {
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  auto plan = plan_script(own_program_path(), args.front(), rest, running_as_root());
  if (auto* why = std::get_if<std::string>(&plan)) {
    std::fprintf(stderr, "%s: %s\n", std::string(kProgramName).c_str(), why->c_str());
    return 1;
  }
  const ScriptRun& run = std::get<ScriptRun>(plan);
  // Holds bare pointers into sh, script and words, so these copies must stay alive and unchanged
  // until the exec.
  std::vector<char*> argv;
  std::string sh = "/bin/sh";
  argv.push_back(sh.data());
  std::string script = run.script;
  argv.push_back(script.data());
  std::vector<std::string> words = run.args;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  // The exec discards the process's memory, and with it any output still in stdio buffers.
  std::fflush(nullptr);
  store::sys_execv("/bin/sh", argv.data());
  // Reached only when the exec failed. errno is saved before the calls below can overwrite it.
  const int err = errno;
  std::fprintf(stderr, "%s: cannot run %s: %s\n", std::string(kProgramName).c_str(),
               shown(run.script).c_str(), store::os_error_text(err).c_str());
  return 1;
}

}  // namespace server
