// corvaned -e and -i on real data folders, and setup run through a copy of
// the program with a stand-in script beside it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "e2e/client.h"

namespace fs = std::filesystem;

namespace {

using e2e::ServerProcess;
using e2e::TempFolder;

// Runs the program's one-shot jobs to their end and checks exit status, both output streams and
// the files left behind. The import and export tests go through run(), which uses ServerProcess;
// the setup and teardown tests go through run_file(), which starts a copied program by its path
// and can switch to another user first. Both return the same record, whose status stays -1 when
// nothing could be started. Each test works in its own temporary folder, so the order of tests
// does not matter, but within a test the jobs build on each other's files.
struct Ran {
  int status = -1;
  std::string out;
  std::string err;
};

// The output is fetched after wait_exit, when the process has ended. A failed start is reported
// here and also leaves status at -1, so a caller expecting a real exit status fails as well.
Ran run(const std::vector<std::string>& args) {
  ServerProcess p;
  Ran r;
  if (!p.start(args)) {
    ADD_FAILURE() << "cannot start corvaned";
    return r;
  }
  r.status = p.wait_exit();
  r.out = p.out();
  r.err = p.err();
  return r;
}

// Runs another program file, for a copy of corvaned.
// With a user id, the child runs as that user and its group.
Ran run_file(const std::string& path, const std::vector<std::string>& args,
             std::optional<uid_t> as = std::nullopt) {
  Ran r;
  int out[2];
  int err[2];
  if (::pipe(out) != 0 || ::pipe(err) != 0) return r;
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    // The group has to change first: once the user id is given up, the process no longer has the
    // right to change its group. Status 126 tells this failure from 127, a failed exec.
    if (as && (::setgid(*as) != 0 || ::setuid(*as) != 0)) ::_exit(126);
    // The program name passed is deliberately unrelated to the path, so finding the script beside
    // the program cannot rest on argv[0].
    std::vector<std::string> words = {"anything"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // These pointers lead into the strings of words, which must not be changed or grow until
    // execv.
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    ::execv(path.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  char buf[4096];
  // The parent closed its own write ends above, so with the child gone read returns 0 after the
  // last byte instead of waiting for more.
  for (auto [fd, into] : {std::pair{out[0], &r.out}, std::pair{err[0], &r.err}}) {
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) into->append(buf, static_cast<std::size_t>(n));
    ::close(fd);
  }
  // A child ended by a signal has no exit status and gives -1.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// An environment variable set for a scope, as it was afterwards.
class EnvFor {
 public:
  // The old value is copied before setenv, which may overwrite the storage getenv pointed to. The
  // name is kept as a bare pointer, so it has to outlive the object; a string literal does.
  EnvFor(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value, 1);
  }
  // A variable that was unset before is removed again, not left behind as an empty one.
  ~EnvFor() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// The mode is set by a separate chmod because the one create_directory gives depends on the umask.
std::string data_folder(const TempFolder& t, const std::string& name) {
  std::string p = t.file(name);
  fs::create_directory(p);
  ::chmod(p.c_str(), 0700);
  return p;
}

TEST(Jobs, ImportThenExportTwiceGivesTheSameFiles) {
  TempFolder t;
  // One file with many spellings: a byte order mark, CRLF ends, doubled quotes, a value like a
  // formula, a slashed date, bytes FC and DF that are not valid UTF-8, and a blank last line. The
  // literal is split after \xDF because the following e would otherwise be read as another hex
  // digit.
  e2e::write_file(t.file("hand.csv"),
                  "\xEF\xBB\xBF\"Asset Tag\",\"Serial Number\",Notes,Purchase Date\r\n"
                  "T1,SN1,\"say \"\"hi\"\", a;b\",2025/3/9\r\n"
                  "T2,SN2,=1+1,today\r\n"
                  "'@x,SN3,Gr\xFC\xDF"
                  "e -x,\r\n"
                  "\r\n");
  // Three item rows and these two ports make the 5 rows of the import message; the blank line is
  // not counted.
  e2e::write_file(t.file("hand-ports.csv"), "Device,Port\nT1,eth0\nT1,eth1\n");
  const std::string a = data_folder(t, "a");
  const std::string b = data_folder(t, "b");

  Ran in;
  {
    // With LOGNAME empty, the name comes from USER: the first journal line carries u1 in field 4.
    // The scope ends before the later jobs, which run with the old environment.
    EnvFor logname("LOGNAME", "");
    EnvFor user("USER", "u1");
    in = run({"-d", a, "-i", t.file("hand.csv")});
  }
  ASSERT_EQ(in.status, 0) << in.err;
  EXPECT_EQ(in.out,
            "corvaned: imported 5 rows from " + t.file("hand.csv") + " and the files beside it\n");
  EXPECT_EQ(in.err, "");
  auto journal = e2e::read_file(a + "/corvane.journal");
  ASSERT_TRUE(journal);
  EXPECT_EQ(e2e::split_tabs(e2e::file_lines(*journal)[0])[4], "u1");
  EXPECT_FALSE(e2e::file_exists(a + "/corvane.journal.lock"));

  Ran out1 = run({"-d", a, "-e", t.file("one.csv")});
  ASSERT_EQ(out1.status, 0) << out1.err;
  EXPECT_EQ(out1.out,
            "corvaned: wrote 14 files: " + t.file("one.csv") + " and the files beside it\n");
  // The second folder is filled from the first export, not from hand.csv. The hand-written
  // spellings are normalised on the way in, so only two exports can be expected to match byte for
  // byte.
  ASSERT_EQ(run({"-d", b, "-i", t.file("one.csv")}).status, 0);
  ASSERT_EQ(run({"-d", b, "-e", t.file("two.csv")}).status, 0);
  // These 14 suffixes, the empty one for the items themselves, are the 14 files the export message
  // counts.
  for (const char* suffix :
       {"", "-connections", "-supplies", "-ports", "-sites", "-rooms", "-racks", "-manufacturers",
        "-models", "-types", "-cpus", "-memory", "-porttypes", "-floors"}) {
    auto one = e2e::read_file(t.file(std::string("one") + suffix + ".csv"));
    auto two = e2e::read_file(t.file(std::string("two") + suffix + ".csv"));
    ASSERT_TRUE(one && two) << suffix;
    EXPECT_EQ(*one, *two) << suffix;
  }
  auto items = e2e::read_file(t.file("one.csv"));
  // The normal form: 2025/3/9 comes out as 2025-03-09, the value starting with an equals sign
  // gains a leading apostrophe, and the bytes FC and DF come out as UTF-8 letters.
  EXPECT_NE(items->find("\"say \"\"hi\"\", a;b\",,2025-03-09"), std::string::npos) << *items;
  EXPECT_NE(items->find("'=1+1"), std::string::npos);
  EXPECT_NE(items->find("Grüße -x"), std::string::npos);
}

TEST(Jobs, ImportRefusedWhenTheFolderHoldsDataAndTheLockIsLeft) {
  TempFolder t;
  e2e::write_file(t.file("in.csv"), "Serial Number\nSN1\n");
  const std::string a = data_folder(t, "a");
  ASSERT_EQ(run({"-d", a, "-i", t.file("in.csv")}).status, 0);
  Ran again = run({"-d", a, "-i", t.file("in.csv")});
  EXPECT_EQ(again.status, 1);
  EXPECT_EQ(again.err,
            "corvaned: the server already holds data; importing is only for an empty server\n");
  EXPECT_EQ(again.out, "");
  // A refused import also has to clear its lock file away.
  EXPECT_FALSE(e2e::file_exists(a + "/corvane.journal.lock"));
}

TEST(Jobs, ExportBesideAServingServerAndNeverOverAFile) {
  TempFolder t;
  const std::string a = data_folder(t, "a");
  ServerProcess server;
  ASSERT_TRUE(server.start_serving(a));
  Ran out = run({"-d", a, "-e", t.file("x.csv")});
  EXPECT_EQ(out.status, 0) << out.err;
  // This lock belongs to the running server, so the export must leave it in place.
  EXPECT_TRUE(e2e::file_exists(a + "/corvane.journal.lock"));
  EXPECT_TRUE(server.running());

  Ran again = run({"-d", a, "-e", t.file("x.csv")});
  EXPECT_EQ(again.status, 1);
  EXPECT_EQ(again.err,
            "corvaned: " + t.file("x.csv") + " is already there; export to a new name or folder\n");
  server.stop();
}

TEST(Jobs, BadJournalForTheExport) {
  TempFolder t;
  const std::string a = data_folder(t, "a");
  e2e::write_file(a + "/corvane.journal", "garbage\nmore\n");
  Ran out = run({"-d", a, "-e", t.file("x.csv")});
  EXPECT_EQ(out.status, 1);
  EXPECT_EQ(out.err.rfind("corvaned: ", 0), 0u) << out.err;
  // An export job must not report the bad journal in the words of a server that fails to start.
  EXPECT_EQ(out.err.find("will not start"), std::string::npos) << out.err;
  EXPECT_FALSE(e2e::file_exists(t.file("x.csv")));
}

// Copies the program into a bin folder of its own, so that the scripts it looks for beside itself
// are the ones a test puts there, or none.
class SetupRun : public ::testing::Test {
 protected:
  void SetUp() override {
    bin = t.file("bin");
    fs::create_directory(bin);
    ::chmod(bin.c_str(), 0755);
    program = bin + "/corvaned";
    fs::copy_file(e2e::BINARY, program);
    ::chmod(program.c_str(), 0755);
  }
  // A stand-in that records how it was run.
  void stand_in(const std::string& name) {
    const std::string path = bin + "/" + name;
    // printf repeats its format for each word, so a bar closes every argument and "two words"
    // visibly stays one. Exit status 3 lets a test see that the script's own status comes through.
    e2e::write_file(path, "printf '%s|' \"$0\" \"$@\"\nexit 3\n", 0755);
  }
  TempFolder t;
  std::string bin;
  std::string program;
};

TEST_F(SetupRun, RunsTheScriptBesideTheProgramWithTheRestOfTheArguments) {
  stand_in("corvane-setup");
  Ran r = run_file(program, {"setup", "-n", "two words"});
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_EQ(r.out, fs::canonical(bin).string() + "/corvane-setup|-n|two words|");
}

TEST_F(SetupRun, SomeoneElseRunsAScriptAnyoneCouldChange) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
  // The temporary folder starts with mode 0700, so it has to be opened before another user can
  // reach the program inside.
  constexpr uid_t NOBODY = 65534;
  ::chmod(t.path().c_str(), 0755);
  stand_in("corvane-setup");
  const std::string script = bin + "/corvane-setup";
  ASSERT_EQ(::chown(script.c_str(), NOBODY, NOBODY), 0);
  ::chmod(script.c_str(), 0777);
  // The checks are for root only: anyone else runs what is there.
  Ran r = run_file(program, {"setup", "-n"}, NOBODY);
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_EQ(r.out, script + "|-n|");
}

TEST_F(SetupRun, MissingScriptAndRootChecks) {
  Ran r = run_file(program, {"teardown"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "corvaned: " + fs::canonical(bin).string() +
                       "/corvane-teardown is not there; install it beside corvaned\n");
  // The ownership and mode checks apply to root alone, so for other users the test ends here.
  if (::geteuid() != 0) return;
  stand_in("corvane-teardown");
  // Mode 775 lets the group write, which is enough for the refusal; the message repeats the mode.
  const std::string script = fs::canonical(bin).string() + "/corvane-teardown";
  ::chmod(script.c_str(), 0775);
  Ran refused = run_file(program, {"teardown"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "corvaned: will not run corvane-teardown as root: " + script +
                             " can be changed by others (mode 775); make it root's alone "
                             "(chmod go-w " +
                             script + ")\n");
  EXPECT_EQ(refused.out, "");
}

}  // namespace
