// The helper's command line, its help and version texts.
#include <cerrno>
#include <string>

#include "bin/corvaned-session/helper.h"
#include "store/os_error.h"
#include "store/sys.h"
#include "text/text.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace helper {

namespace {

// The letter that a long option stands for, or 0.
char long_letter(std::string_view name) {
  // Names match whole, so --sock is unknown rather than short for --socket. The letters returned
  // are the ones parse_args switches on, which lets long and short forms share its code.
  if (name == "socket") return 's';
  if (name == "user") return 'u';
  if (name == "key") return 'k';
  if (name == "help") return 'h';
  if (name == "version") return 'V';
  return 0;
}

// Gives the letter for an error message: printable ASCII as it stands, and "?" for a space, a
// control character or a byte above 0x7e, since one byte of a multi-byte character is not valid
// text alone.
std::string letter_text(char c) {
  const auto b = static_cast<unsigned char>(c);
  if (b < 0x21 || b > 0x7e) return "?";
  return std::string(1, c);
}

}  // namespace

// Walks the words once and stops at the first error. Help and version only set a flag, so a later
// mistake still wins: -h -x is a usage error.
Result<Options> parse_args(std::span<const std::string> args) {
  Options o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // An empty word and a lone "-" count as operands too; past this test arg[1] exists.
    if (arg.size() < 2 || arg[0] != '-') {
      return fail("no operands are taken ('" + text::lossy_utf8(arg) + "')");
    }
    // Accepted only as the last word; the socket check after the loop still applies.
    if (arg == "--") {
      if (i + 1 == args.size()) break;
      return fail("no operands are taken");
    }
    char letter = 0;
    std::optional<std::string> value;
    if (arg[1] == '-') {
      const std::size_t eq = arg.find('=', 2);
      // Only the first = splits: --socket=/a=b has eq at 8, so the name is the 6 characters from
      // position 2 and the value is /a=b. With --user= the value is present but empty, and the
      // next word is not taken for it.
      const std::string name = arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
      letter = long_letter(name);
      if (letter == 0) return fail("unknown option --" + text::lossy_utf8(name));
      if (eq != std::string::npos) value = arg.substr(eq + 1);
    } else {
      letter = arg[1];
      // Whatever follows the letter is its value, so -s/a means /a, and -hV is refused below
      // rather than read as two flags.
      if (arg.size() > 2) value = arg.substr(2);
    }

    switch (letter) {
      case 's':
      case 'u':
      case 'k':
        if (!value) {
          if (i + 1 == args.size())
            return fail(std::string("option -") + letter + " needs a value");
          // The next word is taken whatever it looks like: -s -u makes -u the socket. The
          // increment keeps the loop from reading it again as an option.
          value = args[++i];
        }
        break;
      case 'h':
      case 'V':
        if (value) return fail(std::string("unknown option -") + letter);
        (letter == 'h' ? o.help : o.version) = true;
        // Goes to the next word, since the code after the switch dereferences value, which is
        // unset here.
        continue;
      default:
        return fail("unknown option -" + letter_text(letter));
    }

    if (letter == 's') {
      if (o.socket || value->empty()) return fail("give one socket");
      o.socket = std::move(*value);
    } else if (letter == 'k') {
      if (o.key_file || value->empty()) return fail("give one key file");
      o.key_file = std::move(*value);
    } else {
      if (o.name) return fail("give one name");
      if (!text::unicode::is_valid_utf8(*value)) return fail("the name is not valid text");
      Result<std::string> name = text::usable_name(*value);
      if (!name) return name.failure();
      o.name = std::move(*name);
    }
  }
  if (!o.help && !o.version && !o.socket) {
    return fail("the server's session socket is needed: -s SOCKET");
  }
  return o;
}

std::variant<Options, Exit> read_command_line(std::span<const std::string> args) {
  Result<Options> parsed = parse_args(args);
  if (!parsed) {
    return Exit{2, "",
                std::string(PROGRAM) + ": " + parsed.error() + "\nTry '" + PROGRAM +
                    " -h' for more information.\n"};
  }
  // Help is tested first, so -h -V prints only the help.
  if (parsed->help) return Exit{0, help_text(), ""};
  if (parsed->version) return Exit{0, version_line(), ""};
  return std::move(*parsed);
}

std::string help_text() {
  const std::string p = PROGRAM;
  std::string t;
  t += p + ": the SSH door to the Corvanum server, " + std::string(core::VERSION) + " " +
       std::string(core::STAGE) + "\n";
  t += "\n";
  t += "Usage:\n";
  t += "  " + p + " -s socket [-u name] [-k keyfile]\n";
  t += "  " + p + " -h | -V\n";
  t += "\n";
  t += "Made the forced command of an SSH key by an administrator (authorized_keys):\n";
  t += "  restrict,command=\"" + p + " -s DIR/corvaned-session.sock -u NAME\" KEY\n";
  t += "It tells the server who is there (NAME, or without -u the account it runs as) and then "
       "passes the\n";
  t += "conversation through. What the person asked SSH to run is ignored.\n";
  t += "\n";
  t += "Options:\n";
  t += "  -s, --socket SOCKET  The server's session socket (DIR/corvaned-session.sock)\n";
  t += "  -u, --user NAME      The person's name, fixed by the administrator\n";
  t += "  -k, --key FILE       Send the session key in FILE (for a server started with -k); the "
       "file\n";
  t += "                       must be readable by this account only\n";
  t += "  -h, --help           Show this text\n";
  t += "  -V, --version        Show the version\n";
  t += "\n";
  t += "Exit status: 0 done, 1 error, 2 usage error.\n";
  return t;
}

std::string version_line() {
  return std::string(PROGRAM) + " (Corvanum " + std::string(core::VERSION) + " " +
         std::string(core::STAGE) + ", built " + std::string(core::BUILT) + ")\n";
}

int finish(const Exit& exit) {
  int status = exit.status;
  if (!exit.out.empty() && !store::sys_write_all(1, exit.out)) {
    // Saved before the message is built and written, as those calls may change errno.
    const int err = errno;
    status = 1;
    store::sys_write_all(2, std::string(PROGRAM) + ": cannot write to standard output: " +
                                store::os_error_text(err) + "\n");
  }
  if (!exit.err.empty()) store::sys_write_all(2, exit.err);
  return status;
}

}  // namespace helper
