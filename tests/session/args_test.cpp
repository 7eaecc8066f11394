// The helper's command line: every usage error, the values it keeps, and
// the exact help and version texts.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "bin/corvaned-session/helper.h"
#include "text/text.h"

namespace {

using helper::Options;

// One command line, without the program's name, and the exact error it must give.
struct Refused {
  std::vector<std::string> args;
  std::string message;
};

// Parsing stops at the first problem, so the order of the words decides the message: in "-s p -u
// -x -y" the value "-x" is refused as a name before the unknown -y is reached.
TEST(ParseArgs, RefusesWithTheFirstProblem) {
  // One byte over the 64 that KeepsTheValues accepts.
  const std::string long_name(65, 'a');
  // Long options are reported by their short letter, so "--help=x" is refused as -h. Flags cannot
  // be bundled: "-hs" fails at -h. A second -s is refused even with the same value, and a second
  // -u is refused before its value is tested, so "-u a -u -bad" complains of the repetition. An
  // empty socket or key file counts as not giving one, but an empty name goes to the name rule. An
  // option character that is not printable ASCII is shown as "?", and a bad byte in an operand as
  // U+FFFD.
  const std::vector<Refused> cases = {
      {{}, "the server's session socket is needed: -s SOCKET"},
      {{"-u", "alice"}, "the server's session socket is needed: -s SOCKET"},
      {{"x"}, "no operands are taken ('x')"},
      {{""}, "no operands are taken ('')"},
      {{"-"}, "no operands are taken ('-')"},
      {{"-s", "p", "y"}, "no operands are taken ('y')"},
      {{"\xff"}, "no operands are taken ('\xEF\xBF\xBD')"},
      {{"-s", "p", "--", "y"}, "no operands are taken"},
      {{"--", "-s", "p"}, "no operands are taken"},
      {{"--sock=p"}, "unknown option --sock"},
      {{"--Socket", "p"}, "unknown option --Socket"},
      {{"--=p"}, "unknown option --"},
      {{"-hx"}, "unknown option -h"},
      {{"--help=x"}, "unknown option -h"},
      {{"--help="}, "unknown option -h"},
      {{"-Vv"}, "unknown option -V"},
      {{"--version=1"}, "unknown option -V"},
      {{"-x"}, "unknown option -x"},
      {{"-hs"}, "unknown option -h"},
      {{"-\x01"}, "unknown option -?"},
      {{"- "}, "unknown option -?"},
      {{"-\x7f"}, "unknown option -?"},
      {{"-\xc3\xa9"}, "unknown option -?"},
      {{"-s"}, "option -s needs a value"},
      {{"--socket"}, "option -s needs a value"},
      {{"--user"}, "option -u needs a value"},
      {{"-k"}, "option -k needs a value"},
      {{"-s", "a", "-s", "a"}, "give one socket"},
      {{"-sa", "--socket=b"}, "give one socket"},
      {{"-s", ""}, "give one socket"},
      {{"--socket="}, "give one socket"},
      {{"-k", "a", "-kb"}, "give one key file"},
      {{"--key="}, "give one key file"},
      {{"-u", "a", "-u", "b"}, "give one name"},
      {{"-u", "a", "-u", "-bad"}, "give one name"},
      {{"-u", "-bob"}, "'-bob' is not a usable name"},
      {{"-u", "a b"}, "'a b' is not a usable name"},
      {{"--user="}, "'' is not a usable name"},
      {{"-u", ""}, "'' is not a usable name"},
      {{"-u", "\xff"}, "the name is not valid text"},
      {{"-u", "a\xc3"}, "the name is not valid text"},
      {{"-u", long_name}, text::usable_name(long_name).error()},
      {{"-u",
        "a\xc2\xa0"
        "b"},
       text::usable_name("a\xc2\xa0"
                         "b")
           .error()},
      {{"-s", "p", "-u", "-x", "-y"}, "'-x' is not a usable name"},
  };
  for (const Refused& c : cases) {
    // All rows share one loop, so the arguments go into the failure message to tell which row
    // failed.
    const std::string shown = ::testing::PrintToString(c.args);
    Result<Options> got = helper::parse_args(c.args);
    ASSERT_FALSE(got.ok()) << shown;
    EXPECT_EQ(got.error(), c.message) << shown;
  }
}

// What a good command line must leave in Options. An empty optional means the option was not
// given, which differs from an empty value; the two flags default to false so that most rows can
// omit them.
struct Taken {
  std::vector<std::string> args;
  std::optional<std::string> socket;
  std::optional<std::string> name;
  std::optional<std::string> key_file;
  bool help = false;
  bool version = false;
};

TEST(ParseArgs, KeepsTheValues) {
  const std::string longest(64, 'a');
  // A short option takes the rest of its word as it stands, so "-s=x" keeps "=x", while a long one
  // is split at its first "=", so "--socket=a=b" keeps "a=b". A value in the next word is taken
  // even if it looks like an option: "-s --" keeps "--". Flags may be repeated, and with -h or -V
  // a missing socket is no error.
  const std::vector<Taken> cases = {
      {{"-sPATH"}, "PATH", {}, {}},
      {{"--socket=PATH"}, "PATH", {}, {}},
      {{"--socket", "PATH"}, "PATH", {}, {}},
      {{"--socket=a=b"}, "a=b", {}, {}},
      {{"-s=x"}, "=x", {}, {}},
      {{"-s", "-x"}, "-x", {}, {}},
      {{"-s", "--"}, "--", {}, {}},
      {{"-s", "p", "--"}, "p", {}, {}},
      {{"-s", "p", "-u", "alice", "-k", "f"}, "p", "alice", "f"},
      {{"-ualice", "--key=f", "-sp"}, "p", "alice", "f"},
      {{"-s", "p", "-u", longest}, "p", longest, {}},
      {{"-s", "p", "-u", "J\xc3\xb6rg"}, "p", "J\xc3\xb6rg", {}},
      {{"-h"}, {}, {}, {}, true, false},
      {{"--help", "-h"}, {}, {}, {}, true, false},
      {{"-V"}, {}, {}, {}, false, true},
      {{"-V", "--version", "-h"}, {}, {}, {}, true, true},
      {{"-h", "-u", "bob"}, {}, "bob", {}, true, false},
  };
  for (const Taken& c : cases) {
    const std::string shown = ::testing::PrintToString(c.args);
    Result<Options> got = helper::parse_args(c.args);
    ASSERT_TRUE(got.ok()) << shown << ": " << got.error();
    EXPECT_EQ(got->socket, c.socket) << shown;
    EXPECT_EQ(got->name, c.name) << shown;
    EXPECT_EQ(got->key_file, c.key_file) << shown;
    EXPECT_EQ(got->help, c.help) << shown;
    EXPECT_EQ(got->version, c.version) << shown;
  }
}

// Returns the Exit for command lines that must end before serving. ADD_FAILURE is used because
// gtest's ASSERT macros cannot be used in a function that returns a value; the default Exit lets
// the caller carry on to its own checks.
helper::Exit early_exit(const std::vector<std::string>& args) {
  auto got = helper::read_command_line(args);
  if (auto* exit = std::get_if<helper::Exit>(&got)) return *exit;
  ADD_FAILURE() << "the command line was taken for serving";
  return {};
}

TEST(ReadCommandLine, UsageErrorNamesTheRemedy) {
  // No arguments at all leaves the socket missing, which is a usage error: status 2, with
  // everything on the error output.
  const helper::Exit exit = early_exit({});
  EXPECT_EQ(exit.status, 2);
  EXPECT_EQ(exit.out, "");
  EXPECT_EQ(exit.err,
            "corvaned-session: the server's session socket is needed: -s SOCKET\n"
            "Try 'corvaned-session -h' for more information.\n");
}

TEST(ReadCommandLine, HelpWinsOverVersionAndNeedsNoSocket) {
  // Spelling out the type of the first list lets the compiler deduce it for the two bare ones
  // after it.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-h"}, {"-V", "-h"}, {"--help", "--version"}}) {
    const helper::Exit exit = early_exit(args);
    EXPECT_EQ(exit.status, 0);
    EXPECT_EQ(exit.out, helper::help_text());
    EXPECT_EQ(exit.err, "");
  }
}

TEST(ReadCommandLine, VersionLine) {
  const helper::Exit exit = early_exit({"-V"});
  EXPECT_EQ(exit.status, 0);
  // The version and build date are pinned here and the version again in the help text below, so a
  // change of version must reach both tests.
  EXPECT_EQ(exit.out, "corvaned-session (Corvanum v0.1.17a alpha, built 2026-10-24)\n");
  EXPECT_EQ(exit.err, "");
}

TEST(ReadCommandLine, ServingOptionsGoOn) {
  auto got = helper::read_command_line(std::vector<std::string>{"-s", "/x/s.sock", "-u", "bo"});
  // Must stop the test on failure, since std::get throws when the variant holds the other type.
  ASSERT_TRUE(std::holds_alternative<Options>(got));
  EXPECT_EQ(std::get<Options>(got).socket, "/x/s.sock");
  EXPECT_EQ(std::get<Options>(got).name, "bo");
}

TEST(HelpText, ExactLines) {
  // Adjacent literals are joined, so a line of help ends only at "\n": "passes the" belongs to the
  // line begun in the literal before it.
  const std::string expected =
      "corvaned-session: the SSH door to the Corvanum server, v0.1.17a alpha\n"
      "\n"
      "Usage:\n"
      "  corvaned-session -s socket [-u name] [-k keyfile]\n"
      "  corvaned-session -h | -V\n"
      "\n"
      "Made the forced command of an SSH key by an administrator (authorized_keys):\n"
      "  restrict,command=\"corvaned-session -s DIR/corvaned-session.sock -u NAME\" KEY\n"
      "It tells the server who is there (NAME, or without -u the account it runs as) and then "
      "passes the\n"
      "conversation through. What the person asked SSH to run is ignored.\n"
      "\n"
      "Options:\n"
      "  -s, --socket SOCKET  The server's session socket (DIR/corvaned-session.sock)\n"
      "  -u, --user NAME      The person's name, fixed by the administrator\n"
      "  -k, --key FILE       Send the session key in FILE (for a server started with -k); the "
      "file\n"
      "                       must be readable by this account only\n"
      "  -h, --help           Show this text\n"
      "  -V, --version        Show the version\n"
      "\n"
      "Exit status: 0 done, 1 error, 2 usage error.\n";
  EXPECT_EQ(helper::help_text(), expected);
}

}  // namespace
