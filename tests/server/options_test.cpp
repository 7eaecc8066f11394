/*
 * Runs the command-line reader over tables of argument lists and compares what comes back with
 * text spelled out in full. parse_options is checked twice, once for the exact error message and
 * once for the accepted options, which describe() flattens to one string so that a row also pins
 * the fields it does not set. read_command_line is then checked one level up, where the outcome is
 * either an early exit with text and status or options to go on with. The last test holds the
 * layout of the help text.
 */
#include "server/options.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <variant>
#include <vector>

namespace server {
namespace {

using Args = std::vector<std::string>;

// Starts with the quote that closes the value opened in bad_idle, so the two must change together:
// bad_idle("0") gives "bad idle limit '0': write seconds" and so on.
const std::string kIdleMessageTail =
    "': write seconds (above 0, at most 86400), or seconds,seconds";
const std::string kWebNeedsKey =
    "-W needs -K KEYFILE, the key nginx sends with every request (see the manual, The Web Page: "
    "Setting it up; corvaned setup -w makes both)";

std::string bad_idle(const std::string& value) {
  return "bad idle limit '" + value + kIdleMessageTail;
}

// One refused command line. args holds what follows the program name, so an empty list means a
// start with no arguments.
struct ErrorCase {
  Args args;
  std::string message;
};

// The rows pin which complaint wins as well as its wording. A repeated -d is reported before its
// empty value is looked at, -i alone is told about the missing data folder, and -i with -K gets
// the message about -W rather than one about serving. Changing the order of the checks in the
// parser therefore breaks rows here.
TEST(ParseOptions, UsageErrors) {
  const std::vector<ErrorCase> cases = {
      {{}, "the data folder is needed: -d DIR"},
      {{"-i", "a"}, "the data folder is needed: -d DIR"},
      // Reading stops at the first problem, so -h never takes effect.
      {{"-x", "-h"}, "unknown option -x"},
      {{"-h", "-x"}, "unknown option -x"},
      {{"-h", "-T", "0"}, bad_idle("0")},
      {{"-Gx"}, "unknown option -x"},
      {{"-xd", "a"}, "unknown option -x"},
      {{"-\xC3\xA9"}, "unknown option -?"},
      {{"- "}, "unknown option -?"},
      {{"-d"}, "option -d needs a value"},
      {{"--dir"}, "option -d needs a value"},
      {{"-T"}, "option -T needs a value"},
      {{"-d", "x", "-Gk"}, "option -k needs a value"},
      {{"--dir="}, "the data folder is empty"},
      {{"-d", ""}, "the data folder is empty"},
      {{"-d", "x", "--web-key="}, "the web key file is empty"},
      {{"-d", "a", "-d", "b"}, "data folder was given more than once"},
      {{"-d", "a", "-d", ""}, "data folder was given more than once"},
      {{"-d", "a", "--dir=a"}, "data folder was given more than once"},
      {{"-i", "a", "-i", "a"}, "import file was given more than once"},
      {{"-e", "a", "-ea"}, "export file was given more than once"},
      {{"-W", "/a", "-W", "/b"}, "web socket was given more than once"},
      {{"-K", "a", "-K", "b"}, "web key file was given more than once"},
      {{"-k", "a", "-k", "b"}, "session key file was given more than once"},
      {{"--help=x"}, "-h takes no value"},
      {{"--help="}, "-h takes no value"},
      {{"-d", "x", "--group=1"}, "-G takes no value"},
      {{"--version=yes"}, "-V takes no value"},
      {{"--he"}, "unknown option --he"},
      {{"--foo=bar"}, "unknown option --foo"},
      {{"--Dir=x"}, "unknown option --Dir"},
      {{"--=x"}, "unknown option --"},
      {{"---"}, "unknown option ---"},
      {{"--dir\xFF"}, "unknown option --dir\xEF\xBF\xBD"},
      {{"-d", "x", "--", "y"}, "no operands are taken"},
      {{"-d", "x", "--", "--"}, "no operands are taken"},
      {{"-d", "x", "y"}, "no operands are taken ('y')"},
      {{"-d", "x", "-"}, "no operands are taken ('-')"},
      {{"-d", "x", ""}, "no operands are taken ('')"},
      {{"-d", "x", "setup"}, "no operands are taken ('setup')"},
      {{"-d", "x",
        "a\xFF"
        "b"},
       "no operands are taken ('a\xEF\xBF\xBD"
       "b')"},
      {{"-d", "x", "-T", "0"}, bad_idle("0")},
      {{"-d", "x", "-T", "-0"}, bad_idle("-0")},
      {{"-d", "x", "-T", "-5"}, bad_idle("-5")},
      {{"-d", "x", "-T", "86400.5"}, bad_idle("86400.5")},
      {{"-d", "x", "-T", "1e5"}, bad_idle("1e5")},
      {{"-d", "x", "-T", ""}, bad_idle("")},
      {{"-d", "x", "--idle="}, bad_idle("")},
      {{"-d", "x", "-T", "1,2,3"}, bad_idle("1,2,3")},
      {{"-d", "x", "-T", "5,"}, bad_idle("5,")},
      {{"-d", "x", "-T", ",5"}, bad_idle(",5")},
      {{"-d", "x", "-T", "5,0"}, bad_idle("5,0")},
      {{"-d", "x", "-T", "inf"}, bad_idle("inf")},
      {{"-d", "x", "-T", "infinity"}, bad_idle("infinity")},
      {{"-d", "x", "-T", "nan"}, bad_idle("nan")},
      {{"-d", "x", "-T", "0x10"}, bad_idle("0x10")},
      {{"-d", "x", "-T", "+-5"}, bad_idle("+-5")},
      {{"-d", "x", "-T", "++5"}, bad_idle("++5")},
      {{"-d", "x", "-T", "+"}, bad_idle("+")},
      {{"-d", "x", "-T", "1e"}, bad_idle("1e")},
      {{"-d", "x", "-T", "5s"}, bad_idle("5s")},
      {{"-d", "x", "-T", "1e999"}, bad_idle("1e999")},
      {{"-d", "x", "-T", "5 6"}, bad_idle("5 6")},
      // The value is quoted untrimmed, with bad bytes shown as U+FFFD.
      {{"-d", "x", "-T", " 0 "}, bad_idle(" 0 ")},
      {{"-d", "x", "-T", "5\xFF"}, bad_idle("5\xEF\xBF\xBD")},
      {{"-d", "x", "-i", "a", "-e", "b"}, "-i and -e cannot be used together"},
      {{"-d", "x", "-e", "a", "-W", "/s", "-K", "k"}, "-W is for serving, not with -i or -e"},
      {{"-d", "x", "-i", "a", "-k", "k"}, "-k is for serving, not with -i or -e"},
      {{"-d", "x", "-W", "sock", "-K", "key"}, "the web socket must be an absolute path"},
      {{"-d", "x", "-W", "/s"}, kWebNeedsKey},
      {{"-d", "x", "-K", "key"}, "-K is the web page's key: it goes with -W"},
      {{"-d", "x", "-i", "f", "-K", "key"}, "-K is the web page's key: it goes with -W"},
  };
  for (const ErrorCase& c : cases) {
    // Brackets keep argument borders and empty arguments visible in a failure: {"-d", ""} is shown
    // as [-d][].
    std::string shown;
    for (const std::string& a : c.args) shown += "[" + a + "]";
    Result<Options> r = parse_options(c.args);
    // An accepted row ends the test here, as there would be no error to read; a wrong message only
    // marks a failure and the loop goes on.
    ASSERT_FALSE(r.ok()) << shown;
    EXPECT_EQ(r.error(), c.message) << shown;
  }
}

// The fields of Options in one line, so that a case states all of them.
std::string describe(const Options& o) {
  // An unset option prints as a bare - and a set one in quotes, so unset, set to nothing ('') and
  // set to a dash ('-') stay three different texts.
  auto path = [](const std::optional<std::string>& p) { return p ? "'" + *p + "'" : "-"; };
  char idle[64];
  // %g drops trailing zeros, so 900 prints as 900 and .5 as 0.5. It keeps six significant digits:
  // 86400 fits, while a value such as 1234.567 would show as 1234.57.
  std::snprintf(idle, sizeof idle, "%g,%g", o.idle_people, o.idle_admins);
  // The flags print as 0 or 1. The " given" at the end tells an explicit -T 900,600 from the same
  // numbers left at their defaults.
  return "d=" + path(o.data_dir) + " i=" + path(o.import_file) + " e=" + path(o.export_file) +
         " W=" + path(o.web_socket) + " K=" + path(o.web_key_file) +
         " k=" + path(o.session_key_file) + " G=" + std::to_string(o.group) +
         " h=" + std::to_string(o.help) + " V=" + std::to_string(o.version) + " T=" + idle +
         (o.idle_given ? " given" : "");
}

// options is the text describe() must give, compared character for character, so a field added
// there means changing these rows.
struct OkCase {
  Args args;
  std::string options;
};

// One idle value sets the people's limit, and the admins get the same value but no more than 600:
// 120 gives 120,120 and 1200 gives 1200,600. Two values are taken as written, so the admins may
// have 1200. A repeated -T starts over from the defaults: after 900,1200 a plain 700 gives
// 700,600, not 700,700.
TEST(ParseOptions, Accepted) {
  // Ends at T= so that a row can append its idle limits; rows with another folder, file or flag
  // spell out the whole text.
  const std::string dx = "d='x' i=- e=- W=- K=- k=- G=0 h=0 V=0 T=";
  const std::vector<OkCase> cases = {
      {{"-d", "x"}, dx + "900,600"},
      {{"-dx"}, dx + "900,600"},
      {{"--dir=x"}, dx + "900,600"},
      {{"--dir", "x"}, dx + "900,600"},
      {{"-d", "x", "--"}, dx + "900,600"},
      {{"--dir=a=b"}, "d='a=b' i=- e=- W=- K=- k=- G=0 h=0 V=0 T=900,600"},
      {{"-dk"}, "d='k' i=- e=- W=- K=- k=- G=0 h=0 V=0 T=900,600"},
      // A value letter takes the next argument whatever it looks like.
      {{"-d", "-x"}, "d='-x' i=- e=- W=- K=- k=- G=0 h=0 V=0 T=900,600"},
      {{"-d", "--"}, "d='--' i=- e=- W=- K=- k=- G=0 h=0 V=0 T=900,600"},
      {{"-d", "-h"}, "d='-h' i=- e=- W=- K=- k=- G=0 h=0 V=0 T=900,600"},
      {{"-d", "\xFF\xFE"}, "d='\xFF\xFE' i=- e=- W=- K=- k=- G=0 h=0 V=0 T=900,600"},
      {{"-Gk", "FILE", "-d", "x"}, "d='x' i=- e=- W=- K=- k='FILE' G=1 h=0 V=0 T=900,600"},
      {{"-Gd", "x"}, "d='x' i=- e=- W=- K=- k=- G=1 h=0 V=0 T=900,600"},
      {{"-GG", "--group", "-d", "x"}, "d='x' i=- e=- W=- K=- k=- G=1 h=0 V=0 T=900,600"},
      {{"-d", "x", "-T", "120"}, dx + "120,120 given"},
      {{"-d", "x", "-T", "1200"}, dx + "1200,600 given"},
      {{"-d", "x", "-T", "600"}, dx + "600,600 given"},
      {{"-d", "x", "-T", "900,1200"}, dx + "900,1200 given"},
      {{"-d", "x", "-T", " 30 , 40 "}, dx + "30,40 given"},
      {{"-d", "x", "-T",
        "\xC2\xA0"
        "30\xE3\x80\x80,\t40\n"},
       dx + "30,40 given"},
      {{"-d", "x", "-T", "30", "-T", "40"}, dx + "40,40 given"},
      {{"-d", "x", "-T", "900,1200", "-T", "700"}, dx + "700,600 given"},
      {{"-d", "x", "-T5"}, dx + "5,5 given"},
      {{"-d", "x", "--idle=+5"}, dx + "5,5 given"},
      {{"-d", "x", "-T", "1e2"}, dx + "100,100 given"},
      {{"-d", "x", "-T", "0.25,.5"}, dx + "0.25,0.5 given"},
      {{"-d", "x", "-T", "86400,86400"}, dx + "86400,86400 given"},
      {{"-d", "/x", "-W", "/s", "--web-key=k", "-k", "sk", "-G"},
       "d='/x' i=- e=- W='/s' K='k' k='sk' G=1 h=0 V=0 T=900,600"},
      // -G and -T go with an import or export and do nothing there.
      {{"-d", "x", "-i", "f.csv", "-G", "-T", "5"},
       "d='x' i='f.csv' e=- W=- K=- k=- G=1 h=0 V=0 T=5,5 given"},
      {{"-d", "x", "--export", "f.csv"}, "d='x' i=- e='f.csv' W=- K=- k=- G=0 h=0 V=0 T=900,600"},
      // Help and version skip the combinations.
      {{"-h", "-i", "a", "-e", "b"}, "d=- i='a' e='b' W=- K=- k=- G=0 h=1 V=0 T=900,600"},
      {{"-V"}, "d=- i=- e=- W=- K=- k=- G=0 h=0 V=1 T=900,600"},
      {{"-hV"}, "d=- i=- e=- W=- K=- k=- G=0 h=1 V=1 T=900,600"},
      {{"--version", "-W", "sock"}, "d=- i=- e=- W='sock' K=- k=- G=0 h=0 V=1 T=900,600"},
  };
  for (const OkCase& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += "[" + a + "]";
    Result<Options> r = parse_options(c.args);
    // r.error() is evaluated only when the assertion fails, so a successful result is not asked
    // for an error.
    ASSERT_TRUE(r.ok()) << shown << ": " << r.error();
    EXPECT_EQ(describe(*r), c.options) << shown;
  }
}

// A row expects either status 0 with text in out or status 2 with text in err; the other string
// must be empty.
struct ExitCase {
  Args args;
  int status;
  std::string out;
  std::string err;
};

// Help wins over version even when -V comes first. A usage error has the program name put in front
// of the parser's message and a pointer to -h added behind it.
TEST(ReadCommandLine, EndsEarlyWithTextAndStatus) {
  const std::vector<ExitCase> cases = {
      {{"-h"}, 0, help_text(), ""},
      {{"-V", "-h"}, 0, help_text(), ""},
      {{"-h", "-i", "a", "-e", "b"}, 0, help_text(), ""},
      {{"-V"}, 0, "corvaned (Corvanum v0.1.17a alpha, built 2026-10-24)\n", ""},
      {{"-V", "-W", "sock"}, 0, "corvaned (Corvanum v0.1.17a alpha, built 2026-10-24)\n", ""},
      {{},
       2,
       "",
       "corvaned: the data folder is needed: -d DIR\nTry 'corvaned -h' for more information.\n"},
      {{"-x", "-h"},
       2,
       "",
       "corvaned: unknown option -x\nTry 'corvaned -h' for more information.\n"},
  };
  for (const ExitCase& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += "[" + a + "]";
    auto r = read_command_line(c.args);
    // get_if gives null when the variant holds Options instead, and otherwise a pointer into r, so
    // r must stay a named variable for as long as e is read.
    const EarlyExit* e = std::get_if<EarlyExit>(&r);
    ASSERT_NE(e, nullptr) << shown;
    EXPECT_EQ(e->status, c.status) << shown;
    EXPECT_EQ(e->out, c.out) << shown;
    EXPECT_EQ(e->err, c.err) << shown;
  }
}

// A single -T 60 lies below the admins' default of 600, so it brings both limits down to 60.
TEST(ReadCommandLine, GivesOptionsToGoOn) {
  auto r = read_command_line({"-d", "/data", "-T", "60"});
  const Options* o = std::get_if<Options>(&r);
  ASSERT_NE(o, nullptr);
  // data_dir is an optional: comparing it with the literal is simply false when it is unset, with
  // no need to test it first.
  EXPECT_EQ(o->data_dir, "/data");
  EXPECT_EQ(o->idle_people, 60);
  EXPECT_EQ(o->idle_admins, 60);
  EXPECT_TRUE(o->idle_given);
}

TEST(HelpText, LinesAndIndents) {
  const std::string t = help_text();
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Cuts the text at each LF without keeping it. start ends up one past the last LF, which equals
  // the size of the text only when nothing follows that LF.
  for (std::size_t nl; (nl = t.find('\n', start)) != std::string::npos; start = nl + 1) {
    lines.push_back(t.substr(start, nl - start));
  }
  ASSERT_EQ(start, t.size()) << "the text ends with LF";
  // Must stop the test on a mismatch, since the checks below index up to lines[36].
  ASSERT_EQ(lines.size(), 37u);
  EXPECT_EQ(lines[0], "corvaned: the Corvanum server, v0.1.17a alpha");
  EXPECT_EQ(lines[4], std::string(32, ' ') + "serve the data in dir, in the foreground");
  // These are line numbers counted from 1, hence n - 1. The first character that is not a space
  // must be at index 23, after 23 spaces.
  for (int n : {26, 27, 30, 32}) {
    EXPECT_EQ(lines[n - 1].find_first_not_of(' '), 23u) << "line " << n;
  }
  EXPECT_EQ(lines[36], "Exit status: 0 done, 1 error, 2 usage error.");
}

}  // namespace
}  // namespace server
