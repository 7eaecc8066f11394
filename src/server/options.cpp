/*
 * Turns the argument list into an Options value, or into a text and an exit status when the
 * program is to end at once. parse_options walks the arguments: note_letters breaks one into
 * option letters with any value attached to them, and the outer loop looks the letters up again,
 * fetches a missing value from the next argument and stores it. Rules that span several options
 * are tested last, and skipped when help or version was asked for. read_command_line turns the
 * result into options or an EarlyExit, which finish writes out. Paths are only stored here, not
 * opened.
 */
#include "server/options.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstddef>
#include <system_error>

#include "core/version.h"
#include "store/sys.h"
#include "text/text.h"
#include "text/utf8.h"

namespace server {

namespace {

// One option the server takes: its letter, its long name and whether it
// takes a value. Letters not listed are unknown.
struct KnownOption {
  char letter;
  std::string_view long_name;
  bool takes_value;
  // How messages name the option; empty for flags and -T.
  std::string_view noun;
};

// An option with a value, other than -T, also needs a case in path_slot, because parse_options
// uses the slot without a null test. A flag needs its own line in parse_options, or it would be
// accepted and change nothing.
constexpr KnownOption kKnownOptions[] = {
    {'d', "dir", true, "data folder"},
    {'i', "import", true, "import file"},
    {'e', "export", true, "export file"},
    {'W', "web", true, "web socket"},
    {'K', "web-key", true, "web key file"},
    {'k', "session-key", true, "session key file"},
    {'T', "idle", true, ""},
    {'G', "group", false, ""},
    {'h', "help", false, ""},
    {'V', "version", false, ""},
};

const KnownOption* option_by_letter(char letter) {
  for (const KnownOption& s : kKnownOptions) {
    if (s.letter == letter) return &s;
  }
  return nullptr;
}

// Whole names only: "exp" does not stand for "export".
const KnownOption* option_by_long_name(std::string_view name) {
  for (const KnownOption& s : kKnownOptions) {
    if (s.long_name == name) return &s;
  }
  return nullptr;
}

// The pointer leads into o, so it is good only while o stays in place. Null answers the letters
// that store no path: the flags and -T, which parse_options deals with before it asks for a slot.
std::optional<std::string>* path_slot(Options& o, char letter) {
  switch (letter) {
    case 'd':
      return &o.data_dir;
    case 'i':
      return &o.import_file;
    case 'e':
      return &o.export_file;
    case 'W':
      return &o.web_socket;
    case 'K':
      return &o.web_key_file;
    case 'k':
      return &o.session_key_file;
    default:
      return nullptr;
  }
}

// A letter of one argument, with the value the argument itself gave it.
struct Noted {
  char letter;
  // Unset and empty differ: "-d" leaves this unset, so the next argument becomes the value, while
  // "--dir=" sets it to an empty text, which is refused.
  std::optional<std::string> value;
};

// Decimal only, without the locale: an optional sign, digits with an optional
// fraction and exponent. Hex forms are rejected because from_chars in general
// format reads "0x10" as 0 followed by unread text.
std::optional<double> read_decimal(std::string_view s) {
  // from_chars does not take a leading plus, so it is removed here. A second sign is refused
  // because "+-5" would otherwise read as -5.
  if (!s.empty() && s.front() == '+') {
    s.remove_prefix(1);
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) return std::nullopt;
  }
  if (s.empty()) return std::nullopt;
  double v = 0;
  const char* end = s.data() + s.size();
  auto [ptr, ec] = std::from_chars(s.data(), end, v, std::chars_format::general);
  // The whole text must be used up: "10s" stops at the s and fails. A number too large for a
  // double sets ec.
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return v;
}

// One side of -T, in seconds: "0.5" and "86400" pass, while "0", "-1", "inf" and an empty part
// fail.
std::optional<double> read_idle_part(std::string_view part) {
  std::optional<double> v = read_decimal(text::trim(part));
  // Written so that NaN fails too.
  if (!v || !(*v > 0 && *v <= kIdleMax)) return std::nullopt;
  return v;
}

// A single number sets both limits, with the admins' one held to kIdleAdminsDefault: "1200" gives
// 1200 and 600, "300" gives 300 and 300. With a comma both sides must be good, so "300," fails on
// its empty second part. o changes only after both passed, and a repeated -T replaces the earlier
// one.
Status read_idle_limits(const std::string& value, Options& o) {
  const std::string shown = text::lossy_utf8(value);
  const std::string_view t = shown;
  const std::size_t comma = t.find(',');
  // Without a comma the length is npos, so substr gives the whole text.
  std::optional<double> people = read_idle_part(t.substr(0, comma));
  std::optional<double> admins;
  if (comma == std::string_view::npos) {
    if (people) admins = *people < kIdleAdminsDefault ? *people : kIdleAdminsDefault;
  } else {
    admins = read_idle_part(t.substr(comma + 1));
  }
  if (!people || !admins) {
    return fail("bad idle limit '" + shown + "': write seconds (above 0, at most 86400), or " +
                "seconds,seconds");
  }
  o.idle_people = *people;
  o.idle_admins = *admins;
  o.idle_given = true;
  return Status::success();
}

// Keeps control characters and stray bytes of UTF-8 out of the messages: a space or the byte 0xC3
// shows as "?".
std::string letter_text(char letter) {
  const auto b = static_cast<unsigned char>(letter);
  return std::string(1, b >= 0x21 && b <= 0x7E ? letter : '?');
}

// Splits one argument that starts with "-" (and is not "--") into its
// letters; a long option stands for its letter.
Result<std::vector<Noted>> note_letters(const std::string& arg) {
  std::vector<Noted> noted;
  if (arg.size() > 2 && arg[0] == '-' && arg[1] == '-') {
    // Only the first "=" divides, so "--dir=a=b" gives the name "dir" and the value "a=b".
    const std::size_t eq = arg.find('=', 2);
    const std::string name = arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
    const KnownOption* known = option_by_long_name(name);
    if (known == nullptr) return fail("unknown option --" + text::lossy_utf8(name));
    Noted n{known->letter, std::nullopt};
    if (eq != std::string::npos) n.value = arg.substr(eq + 1);
    noted.push_back(std::move(n));
    return noted;
  }
  // Flags can share an argument, and the first letter that takes a value claims the rest of it:
  // "-Gd/srv" gives G, then d with "/srv". An unknown letter is noted too, and parse_options
  // reports it when its turn comes.
  for (std::size_t j = 1; j < arg.size(); ++j) {
    const KnownOption* known = option_by_letter(arg[j]);
    if (known == nullptr || !known->takes_value) {
      noted.push_back({arg[j], std::nullopt});
      continue;
    }
    Noted n{arg[j], std::nullopt};
    if (j + 1 < arg.size()) n.value = arg.substr(j + 1);
    noted.push_back(std::move(n));
    // Stopping here makes a letter with a value the last of its argument, so parse_options takes
    // at most one following argument for it.
    break;
  }
  return noted;
}

// The order of the tests decides which message is shown when several rules are broken. -W and -K
// are accepted only as a pair, and as -W is refused beside -i or -e, -K cannot be used with them
// either.
Status check_combinations(const Options& o) {
  const bool job = o.import_file || o.export_file;
  if (!o.data_dir) return fail("the data folder is needed: -d DIR");
  if (o.import_file && o.export_file) return fail("-i and -e cannot be used together");
  if (job && o.web_socket) return fail("-W is for serving, not with -i or -e");
  if (job && o.session_key_file) return fail("-k is for serving, not with -i or -e");
  if (o.web_socket && (o.web_socket->empty() || o.web_socket->front() != '/')) {
    return fail("the web socket must be an absolute path");
  }
  if (o.web_socket && !o.web_key_file) {
    return fail(
        "-W needs -K KEYFILE, the key nginx sends with every request (see the manual, The Web "
        "Page: Setting it up; corvaned setup -w makes both)");
  }
  if (o.web_key_file && !o.web_socket) return fail("-K is the web page's key: it goes with -W");
  return Status::success();
}

}  // namespace

// Stops at the first error, reading from left to right. Help and version take effect only after
// the whole list was read, so "-h -x" is still a usage error. Flags and -T may be repeated; a path
// may not.
Result<Options> parse_options(const std::vector<std::string>& args) {
  Options o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" and an empty argument count as operands too.
    if (arg.size() < 2 || arg[0] != '-') {
      return fail("no operands are taken ('" + text::lossy_utf8(arg) + "')");
    }
    if (arg == "--") {
      if (i + 1 == args.size()) break;
      return fail("no operands are taken");
    }
    Result<std::vector<Noted>> noted = note_letters(arg);
    if (!noted) return noted.failure();
    for (Noted& n : *noted) {
      const KnownOption* known = option_by_letter(n.letter);
      if (known == nullptr) return fail("unknown option -" + letter_text(n.letter));
      if (!known->takes_value) {
        // Only the long form gets here, as in "--group=1"; note_letters attaches no value to a
        // short flag.
        if (n.value) return fail("-" + letter_text(n.letter) + " takes no value");
        if (n.letter == 'G') o.group = true;
        if (n.letter == 'h') o.help = true;
        if (n.letter == 'V') o.version = true;
        continue;
      }
      // The next argument is the value whatever it looks like ("-x", "--").
      if (!n.value) {
        if (i + 1 == args.size())
          return fail("option -" + letter_text(n.letter) + " needs a value");
        // Moving the outer index keeps the value from being parsed as an option as well: "-d -G"
        // names a folder "-G" and sets no flag.
        n.value = args[++i];
      }
      if (n.letter == 'T') {
        Status s = read_idle_limits(*n.value, o);
        if (!s) return s.failure();
        continue;
      }
      std::optional<std::string>* slot = path_slot(o, n.letter);
      // Even the same path given twice is refused, so no path silently replaces another.
      if (slot->has_value()) return fail(std::string(known->noun) + " was given more than once");
      if (n.value->empty()) return fail("the " + std::string(known->noun) + " is empty");
      *slot = std::move(*n.value);
    }
  }
  // Leaving before the combination tests lets "-h" work without a data folder.
  if (o.help || o.version) return o;
  Status s = check_combinations(o);
  if (!s) return s.failure();
  return o;
}

// {0} the program name, {1} the version, {2} the stage, {3} the journal's
// and {4} the owner's socket's file name.
constexpr std::string_view kHelpTemplate = R"({0}: the Corvanum server, {1} {2}

Usage:
  {0} -d dir [-G] [-k keyfile] [-T seconds[,seconds]] [-W socket -K keyfile]
                                serve the data in dir, in the foreground
  {0} -d dir -i file.csv     fill an empty dir from file.csv and the files beside it
  {0} -d dir -e file.csv     write the data as file.csv and the files beside it
  {0} setup [option...]       set it up as a service: runs corvane-setup (-n: dry run)
  {0} teardown [option...]    undo that, saving the data first: runs corvane-teardown
  {0} -h | -V

The data is kept in dir/{3}, a journal of every change. The account that runs the
server reaches it with
  corvane -S dir/{4}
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

// One pass over the template: a digit from 0 to 4 between braces becomes the value at that index,
// and other text is copied as it stands. Inserted values are not searched again. The order of the
// array must match the numbers in the template, and a sixth value also needs the upper digit in
// the test raised.
std::string help_text() {
  const std::string_view values[] = {kProgramName, core::VERSION, kStage, "corvane.journal",
                                     "corvaned.sock"};
  std::string t;
  for (std::size_t i = 0; i < kHelpTemplate.size(); ++i) {
    const char c = kHelpTemplate[i];
    if (c == '{' && i + 2 < kHelpTemplate.size() && kHelpTemplate[i + 2] == '}' &&
        kHelpTemplate[i + 1] >= '0' && kHelpTemplate[i + 1] <= '4') {
      t += values[kHelpTemplate[i + 1] - '0'];
      // Two steps here and one from the loop pass the three characters of the placeholder.
      i += 2;
      continue;
    }
    t += c;
  }
  return t;
}

std::string version_line(std::string_view program) {
  return std::string(program) + " (Corvanum " + std::string(core::VERSION) + " " +
         std::string(kStage) + ", built " + std::string(kBuildDate) + ")\n";
}

std::string usage_error_text(std::string_view message) {
  const std::string p(kProgramName);
  return p + ": " + std::string(message) + "\nTry '" + p + " -h' for more information.\n";
}

// Help is tested before version, so "-hV" prints the help text. Both end with status 0 on standard
// output; a usage error ends with status 2 on standard error.
std::variant<Options, EarlyExit> read_command_line(const std::vector<std::string>& args) {
  Result<Options> parsed = parse_options(args);
  if (!parsed) return EarlyExit{2, "", usage_error_text(parsed.error())};
  if (parsed->help) return EarlyExit{0, help_text(), ""};
  if (parsed->version) return EarlyExit{0, version_line(), ""};
  return std::move(parsed).value();
}

int finish(const EarlyExit& exit) {
  int status = exit.status;
  if (!exit.out.empty() && !store::sys_write_all(STDOUT_FILENO, exit.out)) {
    // Saved at once, because building the message and writing it can change errno.
    const int err = errno;
    store::sys_write_all(STDERR_FILENO, std::string(kProgramName) +
                                            ": cannot write to standard output: " +
                                            store::os_error_text(err) + "\n");
    status = 1;
  }
  // Written even when the output failed; a failure of this write leaves the status unchanged.
  if (!exit.err.empty()) store::sys_write_all(STDERR_FILENO, exit.err);
  return status;
}

}  // namespace server
