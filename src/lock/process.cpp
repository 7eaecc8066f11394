// This process's identity and what can be found out about another process.
#include <unistd.h>

#include <limits>
#include <vector>

#include "lock/internal.h"
#include "lock/lock.h"
#include "store/command.h"
#include "store/read_file.h"
#include "store/sys.h"
#include "text/text.h"
#include "text/utf8.h"

namespace lock {

namespace {

// Signal 0 tells whether the process may be signalled; a process of another
// user that refuses it is looked for in ps, unless ps cannot even see the
// shell itself, in which case nothing can be concluded. The pid arrives as
// $1 and is never part of the script's text.
constexpr const char* ALIVE_SCRIPT =
    "kill -s 0 \"$1\" 2>/dev/null && exit 0\n"
    "seen() { [ \"$(ps -p \"$1\" -o pid= 2>/dev/null | tr -d ' ')\" = \"$1\" ]; }\n"
    "seen \"$$\" || exit 0\n"
    "seen \"$1\"";

bool is_ascii_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::optional<std::string> text_file_value(const std::string& path) {
  store::FileBytes f = store::read_file(path);
  if (f.err != 0 || !is_utf8(f.bytes)) return std::nullopt;
  return clean_value(f.bytes);
}

std::optional<std::string> link_value(const std::string& path) {
  std::string target(256, '\0');
  for (;;) {
    ssize_t n = store::sys_readlink(path, target.data(), target.size());
    if (n < 0) return std::nullopt;
    if (static_cast<std::size_t>(n) < target.size()) {
      target.resize(static_cast<std::size_t>(n));
      break;
    }
    target.resize(target.size() * 2);
  }
  return clean_value(text::lossy_utf8(target));
}

std::optional<std::string> host_name() {
  if (auto host = text_file_value("/proc/sys/kernel/hostname")) return host;
  std::optional<store::Ran> r = store::run_command(store::Command{"uname", {"-n"}, {}, true});
  if (!r) return std::nullopt;
  return clean_value(text::lossy_utf8(r->output));
}

std::optional<std::string> ps_start(std::uint32_t pid) {
  std::optional<store::Ran> r = store::run_command(
      store::Command{"ps", {"-o", "lstart=", "-p", std::to_string(pid)}, {"LC_ALL=C"}, true});
  if (!r || r->exit_status != 0) return std::nullopt;
  std::optional<std::string> v = clean_value(text::lossy_utf8(r->output));
  if (!v) return std::nullopt;
  return "ps:" + *v;
}

}  // namespace

bool is_utf8(std::string_view s) { return text::lossy_utf8(s) == s; }

std::optional<std::uint32_t> parse_pid(std::string_view s) {
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
    if (v > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  return static_cast<std::uint32_t>(v);
}

std::optional<std::string> clean_value(std::string_view s) {
  // Cleaned before trimming: a control character at either end becomes a
  // space that the trim then removes, so what is read back is what the
  // writer would write.
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x20 || b == 0x7F) {
      out += ' ';
    } else if (b == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(s[i + 1]) <= 0x9F) {
      out += ' ';  // U+0080 to U+009F
      ++i;
    } else {
      out += s[i];
    }
  }
  std::string_view kept = text::trim(out);
  if (kept.empty()) return std::nullopt;
  return std::string(kept);
}

std::optional<std::string> process_start(std::uint32_t pid) {
  store::FileBytes f = store::read_file("/proc/" + std::to_string(pid) + "/stat");
  if (f.err != 0) return ps_start(pid);
  // The command name in parentheses may hold anything, ")" too.
  std::size_t close = f.bytes.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::vector<std::string_view> pieces;
  std::string_view rest = std::string_view(f.bytes).substr(close + 1);
  std::size_t i = 0;
  while (i < rest.size()) {
    while (i < rest.size() && is_ascii_space(rest[i])) ++i;
    std::size_t from = i;
    while (i < rest.size() && !is_ascii_space(rest[i])) ++i;
    if (i > from) pieces.push_back(rest.substr(from, i - from));
  }
  if (pieces.size() < 20) return std::nullopt;
  std::string_view ticks = pieces[19];
  for (char c : ticks) {
    if (c < '0' || c > '9') return ps_start(pid);
  }
  return "proc:" + std::string(ticks);
}

bool pid_alive(std::uint32_t pid) {
  std::optional<store::Ran> r = store::run_command(
      store::Command{"sh", {"-c", ALIVE_SCRIPT, "sh", std::to_string(pid)}, {}, false});
  if (!r) return true;
  return r->exit_status == 0;
}

StartMatch same_start(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  if (!a || !b) return StartMatch::Unknown;
  auto method = [](const std::string& s) { return std::string_view(s).substr(0, s.find(':')); };
  if (method(*a) != method(*b)) return StartMatch::Unknown;
  return *a == *b ? StartMatch::Same : StartMatch::Different;
}

bool pid_in_range(std::uint32_t pid) {
  if (pid == 0) return false;
  std::uint64_t max = static_cast<std::uint64_t>(std::numeric_limits<pid_t>::max());
  store::FileBytes f = store::read_file("/proc/sys/kernel/pid_max");
  if (f.err == 0) {
    if (auto limit = parse_pid(text::trim(f.bytes))) max = *limit;
  }
  return pid <= max;
}

LockInfo own_info() {
  LockInfo info;
  info.pid = static_cast<std::uint32_t>(::getpid());
  info.host = host_name();
  info.boot = text_file_value("/proc/sys/kernel/random/boot_id");
  info.pidns = link_value("/proc/self/ns/pid");
  info.start = process_start(info.pid);
  return info;
}

}  // namespace lock
