// The serving server as a client sees it: the serving line, commits and
// SINCE, replay after a restart, the lock against a second copy and after a
// killed one, a damaged journal, the folder-mode checks and a full socket.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "e2e/client.h"
#include "journal/entry.h"
#include "model/field_index.h"
#include "store/sys.h"

namespace e2e {
namespace {

using namespace model::fields;

// Fields of a journal line split on TAB.
enum LineField {
  // Index 0 holds the "CV2" mark, which the tests compare by position, and index 3 has no name
  // because no test reads it. The names double as vector indexes, so a change to the journal's
  // field order has to be made here too.
  SEQ = 1,
  TXN = 2,
  ACTOR = 4,
  ORIGIN = 5,
  OP = 6,
  TABLE = 7,
  ROW = 8,
  VER = 9,
  KEY = 10,
  COMMIT_FLAG = 11,
  VALUES = 12,
};

// Needs at least 13 fields, so that the start does not pass the end. With exactly 13 the result is
// empty; a login line with two values has 15 and gives fields 12 and 13.
std::vector<std::string> values_of(const std::vector<std::string>& f) {
  // The last field is the checksum suffix.
  return std::vector<std::string>(f.begin() + VALUES, f.end() - 1);
}

// A set makes the comparison independent of the order in which readdir returns names. A folder
// that cannot be opened gives the same empty set as an empty one.
std::set<std::string> folder_names(const std::string& path) {
  std::set<std::string> names;
  DIR* d = opendir(path.c_str());
  if (d == nullptr) return names;
  while (dirent* e = readdir(d)) {
    const std::string n = e->d_name;
    if (n != "." && n != "..") names.insert(n);
  }
  closedir(d);
  return names;
}

// Without a newline, find returns npos and substr then gives the whole text.
std::string first_line(const std::string& text) { return text.substr(0, text.find('\n')); }

// The tests compare this with everything the server wrote to its error output, newline included,
// so an extra warning or a wrong count fails them as well.
std::string serving_line(const std::string& folder, int rows, int lines) {
  return "corvaned: serving " + folder + " (" + std::to_string(rows) + " rows, " +
         std::to_string(lines) + " journal lines) on corvaned.sock and corvaned-session.sock\n";
}

// Uses lstat, so a symbolic link is judged itself and not its target. A missing file gives 0,
// which fails a comparison with 0600 without a separate check. The mask keeps the setuid, setgid
// and sticky bits along with the permissions.
unsigned mode_of(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

TEST(Serving, AnnouncesTheFolderAndMakesPrivateSockets) {
  TempFolder dir;
  ServerProcess server;
  ASSERT_TRUE(server.start_serving(dir.path())) << server.err();
  EXPECT_EQ(server.err(), serving_line(dir.path(), 0, 0));
  struct stat st;
  ASSERT_EQ(lstat(dir.file("corvaned.sock").c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  // The mask drops the file type bits, which S_ISSOCK has just tested.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(lstat(dir.file("corvaned-session.sock").c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Nothing is written before the first commit; the lock names the process.
  EXPECT_FALSE(file_exists(dir.file("corvane.journal")));
  auto lock = read_file(dir.real_path() + "/corvane.journal.lock");
  ASSERT_TRUE(lock);
  EXPECT_EQ(first_line(*lock), std::to_string(server.pid()));
}

// A login, an insert of two items, an update of the first: five lines.
void commit_sample(const std::string& socket) {
  // Expects a journal with no lines yet, because the sequence and row numbers below are absolute.
  // A failed ASSERT returns from this function alone, so callers wrap the call in
  // ASSERT_NO_FATAL_FAILURE to stop their own test too.
  auto c = Connection::open(socket);
  ASSERT_TRUE(c);
  auto hello = say_hello(*c, "tester");
  ASSERT_TRUE(hello);
  // The login is itself journaled, so on a new folder it takes number 1 and the reply already
  // counts it.
  EXPECT_EQ(hello->seq, "1");
  EXPECT_EQ(hello->roles, "viewer,editor,admin");
  EXPECT_EQ(hello->name, "tester");

  auto r = commit(*c, {insert_item("T-1"), insert_item("T-2")});
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, (std::vector<std::string>{"OK", "3", "1", "2"}));

  // The request names the table, the row and the version the change is based on, followed by the
  // full set of values and not just the changed one.
  std::vector<std::string> upd = {"UPD", "items", "1", "1"};
  auto changed = item_values("T-1");
  changed[items::NOTES] = "moved to the second floor";
  upd.insert(upd.end(), changed.begin(), changed.end());
  r = commit(*c, {upd});
  ASSERT_TRUE(r);
  // An update takes two journal lines, the old values and the new ones, so the sequence goes from
  // 3 to 5. No row number follows, since nothing was inserted.
  EXPECT_EQ(*r, (std::vector<std::string>{"OK", "5"}));
  // The same change again is based on a version that has moved on.
  r = commit(*c, {upd});
  ASSERT_TRUE(r);
  // The first update raised row 1 to version 2, so a request based on version 1 is turned down. It
  // adds no journal line, which is why callers find five lines after this function.
  EXPECT_EQ(*r,
            (std::vector<std::string>{"CONFLICT", "items", "1",
                                      "items row 1 was changed or deleted by someone else first"}));

  // BYE is answered before the server closes its end, so the reply has to be read before waiting
  // for the close.
  r = c->ask({"BYE"});
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, (std::vector<std::string>{"OK", "bye"}));
  EXPECT_TRUE(c->wait_closed());
}

TEST(Serving, CommitsAreJournaledAndSinceGivesTheJournalLines) {
  TempFolder dir;
  ServerProcess server;
  ASSERT_TRUE(server.start_serving(dir.path())) << server.err();
  ASSERT_NO_FATAL_FAILURE(commit_sample(dir.file("corvaned.sock")));

  auto c = owner_hello(dir.path(), "");
  ASSERT_TRUE(c);
  auto all = since(*c, 0);
  ASSERT_TRUE(all);
  EXPECT_EQ(all->newest, "6");
  auto file = read_file(dir.file("corvane.journal"));
  ASSERT_TRUE(file);
  EXPECT_EQ(mode_of(dir.file("corvane.journal")), 0600u);
  // SINCE carries the journal's own lines, checksums included.
  EXPECT_EQ(all->lines, file_lines(*file));
  ASSERT_EQ(all->lines.size(), 6u);

  struct Expect {
    std::string seq, txn, actor, op, table, row, ver, key, commit_flag;
  };
  // The commit flag is 1 on the last line of a transaction alone: the two inserts share
  // transaction 2 and carry 0 then 1, and the update's old and upd lines share transaction 3 in
  // the same way. The old line keeps version 1 and the upd line has version 2. Login lines use an
  // empty table with row and version 0.
  const std::vector<Expect> expected = {
      {"1", "1", "tester", "aud", "", "0", "0", "login", "1"},
      {"2", "2", "tester", "ins", "items", "1", "1", "T-1", "0"},
      {"3", "2", "tester", "ins", "items", "2", "1", "T-2", "1"},
      {"4", "3", "tester", "old", "items", "1", "1", "T-1", "0"},
      {"5", "3", "tester", "upd", "items", "1", "2", "T-1", "1"},
      {"6", "4", "unknown", "aud", "", "0", "0", "login", "1"},
  };
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(all->lines[i]);
    const auto f = split_tabs(all->lines[i]);
    // Stops the test before the indexing below could run past the end. Thirteen is the twelve
    // fields before the values plus the checksum.
    ASSERT_GE(f.size(), 13u);
    const Expect& e = expected[i];
    EXPECT_EQ(f[0], "CV2");
    EXPECT_EQ(f[SEQ], e.seq);
    EXPECT_EQ(f[TXN], e.txn);
    EXPECT_EQ(f[ACTOR], e.actor);
    EXPECT_EQ(f[ORIGIN], "tui");
    EXPECT_EQ(f[OP], e.op);
    EXPECT_EQ(f[TABLE], e.table);
    EXPECT_EQ(f[ROW], e.row);
    EXPECT_EQ(f[VER], e.ver);
    EXPECT_EQ(f[KEY], e.key);
    EXPECT_EQ(f[COMMIT_FLAG], e.commit_flag);
  }
  EXPECT_EQ(values_of(split_tabs(all->lines[0])),
            (std::vector<std::string>{"local", "viewer,editor,admin"}));
  EXPECT_EQ(values_of(split_tabs(all->lines[1])), item_values("T-1"));
  // The old line carries the values from before the update; the new note appears in the upd line
  // after it.
  EXPECT_EQ(values_of(split_tabs(all->lines[3])), item_values("T-1"));
  EXPECT_EQ(values_of(split_tabs(all->lines[4]))[items::NOTES], "moved to the second floor");

  auto tail = since(*c, 4);
  ASSERT_TRUE(tail);
  EXPECT_EQ(tail->lines, std::vector<std::string>(all->lines.begin() + 4, all->lines.end()));
  // A number past the newest line is not an error. The answer has no lines but still names the
  // real newest number, so a client can tell where the journal ends.
  auto beyond = since(*c, 99);
  ASSERT_TRUE(beyond);
  EXPECT_TRUE(beyond->lines.empty());
  EXPECT_EQ(beyond->newest, "6");
}

TEST(Serving, ARestartReplaysTheJournalToTheSameAnswers) {
  TempFolder dir;
  ServerProcess server;
  ASSERT_TRUE(server.start_serving(dir.path())) << server.err();
  ASSERT_NO_FATAL_FAILURE(commit_sample(dir.file("corvaned.sock")));
  // The journal is read after the stop, so that the copy in hand is what the next start will
  // replay.
  server.stop(SIGTERM);
  auto before = read_file(dir.file("corvane.journal"));
  ASSERT_TRUE(before);

  ASSERT_TRUE(server.start_serving(dir.path())) << server.err();
  // Five lines but two rows: the login adds no row, the two inserts add one each, and the old and
  // upd lines change an existing one.
  EXPECT_EQ(server.err(), serving_line(dir.path(), 2, 5));
  auto c = Connection::open(dir.file("corvaned.sock"));
  ASSERT_TRUE(c);
  auto hello = say_hello(*c, "tester");
  ASSERT_TRUE(hello);
  EXPECT_EQ(hello->seq, "6");
  auto all = since(*c, 0);
  ASSERT_TRUE(all);
  ASSERT_EQ(all->lines.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(all->lines.begin(), all->lines.begin() + 5),
            file_lines(*before));

  // Versions and row numbers carry on from the replayed journal.
  std::vector<std::string> upd = {"UPD", "items", "1", "1"};
  auto values = item_values("T-1");
  upd.insert(upd.end(), values.begin(), values.end());
  auto r = commit(*c, {upd});
  ASSERT_TRUE(r);
  EXPECT_EQ(*r,
            (std::vector<std::string>{"CONFLICT", "items", "1",
                                      "items row 1 was changed or deleted by someone else first"}));
  // Element 3 is the base version. Replay must have brought row 1 back to version 2, so the
  // request that failed with 1 passes with 2.
  upd[3] = "2";
  r = commit(*c, {upd, insert_item("T-3")});
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, (std::vector<std::string>{"OK", "9", "3"}));
}

// Builds a full UPD request whose values are the sample item's for the given tag. The version is
// passed in so that a caller can make the request stale on purpose.
std::vector<std::string> update_item(const std::string& row, const std::string& ver,
                                     const std::string& tag) {
  std::vector<std::string> line = {"UPD", "items", row, ver};
  for (std::string& v : item_values(tag)) line.push_back(std::move(v));
  return line;
}

// Whether a new item may take each tag: a taken one is refused by the rules;
// a free one passes them and is then turned down for a stale update of row 3
// (T-X, left as it is) in the same transaction, so that nothing is written.
void expect_tags(Connection& c, const std::vector<std::string>& taken,
                 const std::vector<std::string>& free) {
  // Here the insert stands alone, as the rules alone are expected to refuse it. The message names
  // the offered tag, so each refusal is tied to its own request.
  for (const std::string& tag : taken) {
    auto r = commit(c, {insert_item(tag)});
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, (std::vector<std::string>{
                      "ERR", "item " + tag +
                                 ": Asset Tag: That Asset Tag is already in use by another item"}));
  }
  for (const std::string& tag : free) {
    // This relies on the rules being judged before the versions: a taken tag would give ERR, and a
    // free one gets as far as CONFLICT. Row 3 must exist at a version other than 99. As the whole
    // transaction is dropped, the same tag can be tried again later.
    auto r = commit(c, {insert_item(tag), update_item("3", "99", "T-X")});
    ASSERT_TRUE(r);
    EXPECT_EQ(
        *r, (std::vector<std::string>{"CONFLICT", "items", "3",
                                      "items row 3 was changed or deleted by someone else first"}))
        << tag << " should be free";
  }
}

// The row rules judge a transaction against the rows as committed so far,
// each update and delete included, and give the same answers after a restart.
TEST(Serving, TheRulesSeeEveryCommittedChange) {
  TempFolder dir;
  ServerProcess server;
  {
    // The inner block ends this connection before the server is stopped.
    auto c = serve_and_hello(server, dir, "tester");
    ASSERT_TRUE(c) << server.err();
    // T-X has to come third, so that it becomes row 3, the row expect_tags aims its stale update
    // at.
    auto r = commit(*c, {insert_item("T-1"), insert_item("T-2"), insert_item("T-X")});
    ASSERT_TRUE(r);
    ASSERT_EQ((*r)[0], "OK");
    ASSERT_NO_FATAL_FAILURE(expect_tags(*c, {"T-1", "T-2"}, {"T-9"}));
    // Renames row 1 from T-1 to T-9, which must both take the new tag and release the old one. The
    // next check asks about both.
    r = commit(*c, {update_item("1", "1", "T-9")});
    ASSERT_TRUE(r);
    ASSERT_EQ((*r)[0], "OK");
    ASSERT_NO_FATAL_FAILURE(expect_tags(*c, {"T-9", "T-2"}, {"T-1"}));
    // Row 2 has not been updated, so its version is still 1. Deleting it must release T-2.
    r = commit(*c, {{"DEL", "items", "2", "1"}});
    ASSERT_TRUE(r);
    ASSERT_EQ((*r)[0], "OK");
    ASSERT_NO_FATAL_FAILURE(expect_tags(*c, {"T-9"}, {"T-1", "T-2"}));
  }
  server.stop(SIGTERM);
  auto c = serve_and_hello(server, dir, "tester");
  ASSERT_TRUE(c) << server.err();
  // The same question as before the stop, now answered from the replayed rows. A replay that
  // missed the rename or the delete would report T-1 or T-2 as taken.
  ASSERT_NO_FATAL_FAILURE(expect_tags(*c, {"T-9"}, {"T-1", "T-2"}));
}

TEST(Lock, ASecondServerOnTheSameFolderIsRefused) {
  TempFolder dir;
  ServerProcess first;
  ASSERT_TRUE(first.start_serving(dir.path())) << first.err();
  const std::string lock_path = dir.real_path() + "/corvane.journal.lock";
  // Kept for comparison after the second start, which must not write its own process number over
  // the holder's.
  auto lock_before = read_file(lock_path);
  ASSERT_TRUE(lock_before);

  ServerProcess second;
  // Uses start and not start_serving, because this process is expected to exit and not to reach
  // the serving line.
  ASSERT_TRUE(second.start({"-d", dir.path()}));
  EXPECT_EQ(second.wait_exit(), 1);
  EXPECT_EQ(second.err(), "corvaned: another copy of Corvanum (process " +
                              std::to_string(first.pid()) +
                              ") has these files open. Close it first, or if it is not running, "
                              "delete " +
                              lock_path + "\n");
  EXPECT_EQ(read_file(lock_path), lock_before);

  // The first copy goes on serving on its own sockets.
  auto c = Connection::open(dir.file("corvaned.sock"));
  ASSERT_TRUE(c);
  EXPECT_TRUE(say_hello(*c, "tester"));
}

TEST(Lock, AKilledServersLockIsReplacedAtTheNextStart) {
  TempFolder dir;
  ServerProcess server;
  {
    auto c = serve_and_hello(server, dir, "tester");
    ASSERT_TRUE(c) << server.err();
    auto r = commit(*c, {insert_item("T-1")});
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, (std::vector<std::string>{"OK", "2", "1"}));
  }
  // Taken before the restart, since the same object then reports the new process's number.
  const pid_t old_pid = server.pid();
  // SIGKILL cannot be caught, so the server gets no chance to remove its lock or sockets. That
  // leaves the state the next start has to cope with.
  server.stop(SIGKILL);
  const std::string lock_path = dir.real_path() + "/corvane.journal.lock";
  auto stale = read_file(lock_path);
  ASSERT_TRUE(stale);
  EXPECT_EQ(first_line(*stale), std::to_string(old_pid));

  ASSERT_TRUE(server.start_serving(dir.path())) << server.err();
  // The insert was answered before the kill, so it must be in the journal: one row from two lines.
  EXPECT_EQ(server.err(), serving_line(dir.path(), 1, 2));
  auto lock = read_file(lock_path);
  ASSERT_TRUE(lock);
  EXPECT_EQ(first_line(*lock), std::to_string(server.pid()));
  // The stale lock and the old sockets leave nothing behind.
  EXPECT_EQ(folder_names(dir.path()),
            (std::set<std::string>{"corvane.journal", "corvane.journal.lock", "corvaned.sock",
                                   "corvaned-session.sock"}));
  auto c = owner_hello(dir.path(), "tester");
  ASSERT_TRUE(c);
  auto all = since(*c, 0);
  ASSERT_TRUE(all);
  // The login and insert from before the kill, plus the login just made.
  ASSERT_EQ(all->lines.size(), 3u);
  EXPECT_EQ(split_tabs(all->lines[1])[OP], "ins");
}

// Makes a login-style entry that is a whole transaction by itself, with the commit flag set. The
// time is fixed, so the same numbers give the same line in each run.
journal::JournalEntry audit(std::uint64_t seq, std::uint64_t txn, std::string_view key) {
  journal::JournalEntry e;
  e.seq = seq;
  e.txn = txn;
  e.commit = true;
  e.set_texts("2026-03-09T07:05:00Z", "tester", "tui", "", key, {"local", "viewer"});
  return e;
}

struct DamageCase {
  std::string name;
  std::string journal;
  std::string reason;  // empty: the server starts
};

std::vector<DamageCase> damage_cases() {
  const std::string l1 = journal::format_line(audit(1, 1, "login"));
  const std::string l2 = journal::format_line(audit(2, 2, "login"));
  // Sequence 5 is put in before the line is formatted, so its checksum is right and the numbering
  // is the one thing wrong with it.
  const std::string l5 = journal::format_line(audit(5, 2, "login"));
  std::string altered = l1;
  // The replacement has the same six-letter length and no TAB, so the fields stay in place and
  // only the checksum can reveal the change.
  altered.replace(altered.find("tester"), 6, "tastes");
  // In the first two cases a complete line follows the bad one, so the damage is not at the end of
  // the file. The torn case stops after 20 bytes of its second line, with no newline.
  return {
      {"checksum", altered + "\n" + l2 + "\n", "damaged at line 1 (the checksum does not match)"},
      {"numbering", l1 + "\n" + l5 + "\n" + l2 + "\n",
       "damaged at line 2 (line number 5 where 2 was expected)"},
      {"torn end", l1 + "\n" + l2.substr(0, 20), ""},
  };
}

TEST(Journal, ADamagedJournalIsRefusedAndLeftAsItIs) {
  for (const DamageCase& k : damage_cases()) {
    SCOPED_TRACE(k.name);
    TempFolder dir;
    const std::string path = dir.file("corvane.journal");
    ASSERT_TRUE(write_file(path, k.journal));
    ServerProcess server;
    if (k.reason.empty()) {
      // A torn last line is an unfinished end: kept aside and cut off.
      ASSERT_TRUE(server.start_serving(dir.path())) << server.err();
      // The one whole line left is a login, hence one journal line and no rows.
      EXPECT_EQ(server.err(), serving_line(dir.path(), 0, 1));
      // The journal must keep everything up to and including its first newline, so that the next
      // line can be appended cleanly after it.
      EXPECT_EQ(read_file(path), k.journal.substr(0, k.journal.find('\n') + 1));
      // Stays false when no cut file turns up, so a tail that was thrown away fails the test as
      // well as one saved wrongly.
      bool cut_kept = false;
      for (const std::string& n : folder_names(dir.path())) {
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. The rest of the file's name is left open.
        if (n.rfind("corvane.journal.cut-", 0) == 0) {
          cut_kept = read_file(dir.file(n)) == k.journal.substr(k.journal.find('\n') + 1);
        }
      }
      EXPECT_TRUE(cut_kept);
      continue;
    }
    ASSERT_TRUE(server.start({"-d", dir.path()}));
    EXPECT_EQ(server.wait_exit(), 1);
    EXPECT_EQ(server.err(), "corvaned: will not start: " + path + " is " + k.reason +
                                "; it is left as it is and new changes are not recorded in it\n");
    EXPECT_EQ(read_file(path), k.journal);
    // No lock, socket or cut file may remain after a refusal.
    EXPECT_EQ(folder_names(dir.path()), std::set<std::string>{"corvane.journal"});
  }
}

struct ModeCase {
  unsigned mode;
  bool group;
  std::string shown;  // empty: accepted
  std::string advice;
};

TEST(Folder, ModesThatLetOthersInAreRefusedWithTheChmodToRun) {
  // Without -G, group access is refused as well as access by others, so 0750 fails and 0700 is
  // advised. With -G the group may read and enter but not write: 0750 passes, while 0770 is
  // refused with 0750 as the advice.
  const std::vector<ModeCase> cases = {
      {0750, false, "750", "700"},
      {0750, true, "", ""},
      {0770, true, "770", "750"},
      {0701, false, "701", "700"},
  };
  for (const ModeCase& k : cases) {
    // The mode is traced in decimal: 488 stands for 0750.
    SCOPED_TRACE(std::to_string(k.mode) + (k.group ? " with -G" : ""));
    TempFolder dir;
    // chmod sets the exact bits, whatever the umask is.
    ASSERT_EQ(chmod(dir.path().c_str(), k.mode), 0);
    ServerProcess server;
    std::vector<std::string> args = {"-d", dir.path()};
    if (k.group) args.push_back("-G");
    // This branch passes -G itself and expects its note, so it suits accepted cases that use -G.
    // An accepted case without it would need its own expectations.
    if (k.shown.empty()) {
      ASSERT_TRUE(server.start_serving(dir.path(), {"-G"})) << server.err();
      EXPECT_EQ(server.err(),
                "corvaned: note: with -G, anyone in the folder's group who can run programs on "
                "this computer can reach the session socket and claim any name; with a separate "
                "SSH account for the helper, give both -k\n" +
                    serving_line(dir.path(), 0, 0));
      struct stat folder;
      struct stat sock;
      ASSERT_EQ(stat(dir.path().c_str(), &folder), 0);
      ASSERT_EQ(lstat(dir.file("corvaned-session.sock").c_str(), &sock), 0);
      // With -G the session socket opens to the folder's group, so both its mode and its group
      // matter. The owner's socket stays private to the account.
      EXPECT_EQ(sock.st_mode & 0777, 0660u);
      EXPECT_EQ(sock.st_gid, folder.st_gid);
      EXPECT_EQ(mode_of(dir.file("corvaned.sock")), 0600u);
      continue;
    }
    ASSERT_TRUE(server.start(args));
    EXPECT_EQ(server.wait_exit(), 1);
    EXPECT_EQ(server.err(), "corvaned: " + dir.path() + " can be reached by other people (mode " +
                                k.shown + "); make it private with: chmod " + k.advice + " " +
                                dir.path() + "\n");
    // Refused before the lock: the folder is left empty.
    EXPECT_TRUE(folder_names(dir.path()).empty());
  }
}

TEST(Sockets, TheSeventeenthOwnerConnectionIsTurnedAwayBusy) {
  TempFolder dir;
  ServerProcess server;
  ASSERT_TRUE(server.start_serving(dir.path())) << server.err();
  const std::string socket = dir.file("corvaned.sock");
  // Keeps the connections alive; each one occupies a slot until it is closed.
  std::vector<Connection> held;
  for (int i = 0; i < 16; ++i) {
    auto c = Connection::open(socket);
    ASSERT_TRUE(c);
    held.push_back(std::move(*c));
  }
  // Connections are accepted in order: once the last of the sixteen is
  // answered, all of them hold their slots.
  ASSERT_TRUE(say_hello(held.back(), "sixteenth"));

  const std::vector<std::string> busy = {
      "ERR", "the server is busy (too many connections); try again in a moment"};
  // Two refusals are needed: the first produces the message on the error output, the second shows
  // that it is not repeated.
  for (int i = 0; i < 2; ++i) {
    auto extra = Connection::open(socket);
    ASSERT_TRUE(extra);
    // Nothing has been sent on this connection: the server refuses at accept, without waiting for
    // a request.
    auto r = extra->read_fields();
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, busy);
    EXPECT_TRUE(extra->wait_closed());
  }
  const std::string full =
      "corvaned: the owner's socket is full (16 connections); turned one away "
      "(1 since the last such message)\n";
  // The reply reaches the client through the socket and the message through another stream, so the
  // test waits for the message instead of assuming it is already there.
  ASSERT_TRUE(server.wait_for_err(full));
  // The second refusal within the minute is counted, not printed.
  EXPECT_EQ(server.err(), serving_line(dir.path(), 0, 0) + full);

  // A slot comes free when its connection ends.
  held.front().close();
  bool served = false;
  // The server notices the closed connection in its own time, so the slot may not be free at once.
  // Up to 500 tries with a 10 ms pause give it about five seconds.
  for (int tries = 0; tries < 500 && !served; ++tries) {
    auto c = Connection::open(socket);
    ASSERT_TRUE(c);
    // A busy server may close before it reads the request; only the reply
    // tells which it was.
    c->send({"HELLO", "1", "late"});
    auto r = c->read_fields();
    // An empty result means the connection ended before a reply could be read, which counts as
    // another try and not as a failure.
    if (r && (*r)[0] == "OK") {
      served = true;
    } else {
      if (r) {
        EXPECT_EQ(*r, busy);
      }
      std::this_thread::sleep_for(10ms);
    }
  }
  EXPECT_TRUE(served);
}

// Four runs of 16 digits make the 64 lowercase hexadecimal characters the server asks for, on one
// line. Cases that use it with a bad mode or owner are therefore refused for that and not for the
// content.
const std::string kKey = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef\n";

// A start-up that ends before serving: what it prints and what it leaves in
// the data folder (never the lock file, which every failure after it removes).
struct RefusalCase {
  std::string name;
  // Puts files into the folder; false when this machine cannot set it up.
  std::function<bool(const std::string& folder)> prepare;
  std::vector<std::string> extra;  // after -d folder; "@" is the folder
  std::string err;                 // "@" is the folder as messages show it
  std::set<std::string> left;
  std::string folder = "";  // given with -d, inside "@"; "" is "@" itself
};

// Replaces each "@" in turn, searching again from the front. The folder's own path must therefore
// contain no "@", or the loop would keep finding the one it had just put in.
std::string with_folder(std::string text, const std::string& folder) {
  for (std::size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, folder);
  return text;
}

TEST(StartUp, FailuresEndWithOneLineAndReleaseTheLock) {
  const auto nothing = [](const std::string&) { return true; };
  // Returns a function that runs later, once the case's temporary folder exists. It captures by
  // copy because the name and bytes are parameters that are gone by then.
  const auto file = [](std::string name, std::string bytes, unsigned mode) {
    return [=](const std::string& folder) { return write_file(folder + "/" + name, bytes, mode); };
  };
  // The text comes from the same helper as the program's own system messages, so the expected
  // lines follow the error number of the platform.
  const std::string busy_address = store::os_error_text(EADDRINUSE);
  const std::vector<RefusalCase> cases = {
      {"folder missing",
       nothing,
       {},
       "corvaned: @/none: No such file or directory (os error 2)\n",
       {},
       "none"},
      {"folder a plain file",
       file("plain", "", 0600),
       {},
       "corvaned: @/plain is not a folder\n",
       {"plain"},
       "plain"},
      {"users file writable by others",
       file("users", "tester admin\n", 0666),
       {},
       "corvaned: will not start: @/users can be changed by other people; make it writable by "
       "its owner only (setup leaves it root's own, mode 644)\n",
       {"users"}},
      {"session key readable by the group",
       file("key", kKey, 0640),
       {"-k", "@/key"},
       "corvaned: will not start: the session key: @/key can be read or changed by other people "
       "(mode 640); chmod 600 it\n",
       {"key"}},
      {"session key of another account",
       [](const std::string& folder) {
         const std::string key = folder + "/key";
         // Giving a file to another account needs root. Without it the test stops at the first
         // condition, writes nothing and returns false, and the loop skips the case.
         return geteuid() == 0 && write_file(key, kKey) && chown(key.c_str(), 1234, 1234) == 0;
       },
       {"-k", "@/key"},
       "corvaned: will not start: the session key: @/key belongs to user 1234, not to the "
       "account the server runs as (0); chown it\n",
       {"key"}},
      {"session key that is not a key",
       file("key", "secret\n", 0600),
       {"-k", "@/key"},
       "corvaned: will not start: the session key: @/key must hold one line of 64 lowercase "
       "hexadecimal characters (openssl rand -hex 32)\n",
       {"key"}},
      {"export over a file",
       file("out.csv", "mine", 0600),
       {"-e", "@/out.csv"},
       "corvaned: @/out.csv is already there; export to a new name or folder\n",
       {"out.csv"}},
      {"import of nothing",
       nothing,
       {"-i", "@/in.csv"},
       "corvaned: @/in.csv and the files beside it hold no rows\n",
       {}},
      {"web key readable by the group",
       file("web.key", kKey, 0640),
       {"-W", "@/web.sock", "-K", "@/web.key"},
       "corvaned: will not start: the web key: @/web.key can be read or changed by other people "
       "(mode 640); chmod 600 it\n",
       {"web.key"}},
      {"web key of another account",
       [](const std::string& folder) {
         const std::string key = folder + "/web.key";
         return geteuid() == 0 && write_file(key, kKey) && chown(key.c_str(), 1234, 1234) == 0;
       },
       {"-W", "@/web.sock", "-K", "@/web.key"},
       "corvaned: will not start: the web key: @/web.key belongs to user 1234, not to the "
       "account the server runs as (0); chown it\n",
       {"web.key"}},
      {"web socket in a folder anyone can change",
       [](const std::string& folder) {
         // The mode is opened with chmod after mkdir, because the umask could strip the write bits
         // from the mode given to mkdir. Both corvaned sockets are among the files left, as this
         // folder is judged after they are made.
         return write_file(folder + "/web.key", kKey) &&
                mkdir((folder + "/open").c_str(), 0700) == 0 &&
                chmod((folder + "/open").c_str(), 0777) == 0;
       },
       {"-W", "@/open/web.sock", "-K", "@/web.key"},
       "corvaned: @/open can be changed by anyone; the web socket needs a folder only this account "
       "(and nginx's group) can reach\n",
       {"web.key", "open", "corvaned.sock", "corvaned-session.sock"}},
      {"web socket under a plain file",
       [](const std::string& folder) {
         // The plain file stands where the web socket's parent folder should be, so the refusal
         // comes from the path and not from the key, which is valid.
         return write_file(folder + "/web.key", kKey) && write_file(folder + "/plain", "");
       },
       {"-W", "@/plain/web.sock", "-K", "@/web.key"},
       "corvaned: @/plain is not a folder\n",
       {"web.key", "plain", "corvaned.sock", "corvaned-session.sock"}},
      // A file that is not a socket is never removed to make room for one.
      {"plain file at the owner's socket",
       file("corvaned.sock", "mine", 0600),
       {},
       "corvaned: cannot listen on @/corvaned.sock: " + busy_address + "\n",
       {"corvaned.sock"}},
      // The owner's socket, already made, is closed and its file stays.
      {"plain file at the session socket",
       file("corvaned-session.sock", "mine", 0600),
       {},
       "corvaned: cannot listen on @/corvaned-session.sock: " + busy_address + "\n",
       {"corvaned.sock", "corvaned-session.sock"}},
  };
  for (const RefusalCase& k : cases) {
    SCOPED_TRACE(k.name);
    TempFolder dir;
    if (!k.prepare(dir.path())) {
      std::printf("skipped '%s': needs root\n", k.name.c_str());
      continue;
    }
    // A case that names a folder points -d inside the temporary one, while the listing below still
    // covers the temporary one.
    std::vector<std::string> args = {"-d", k.folder.empty() ? dir.path() : dir.file(k.folder)};
    for (const std::string& a : k.extra) args.push_back(with_folder(a, dir.path()));
    ServerProcess server;
    ASSERT_TRUE(server.start(args));
    EXPECT_EQ(server.wait_exit(), 1);
    EXPECT_EQ(server.err(), with_folder(k.err, dir.path()));
    // None of the expected sets names the lock file, so one left behind fails here.
    EXPECT_EQ(folder_names(dir.path()), k.left);
    // A plain file in a socket's place keeps its bytes.
    for (const char* socket : {"corvaned.sock", "corvaned-session.sock"}) {
      struct stat st;
      // Picks out a planted plain file and passes over the sockets the server made itself.
      if (lstat(dir.file(socket).c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        EXPECT_EQ(read_file(dir.file(socket)), "mine") << socket;
      }
    }
  }
}

// The session socket's path is 8 bytes longer than the owner's: a folder can
// give the one a path that fits and the other one that does not.
TEST(StartUp, ASocketPathTooLongForTheSystem) {
  TempFolder dir;
  std::string folder = dir.path() + "/";
  // Pads the path to exactly 85 bytes, whatever the temporary folder's length. The subtraction is
  // unsigned, so the temporary path with its slash must not exceed 85.
  folder += std::string(85 - folder.size(), 'f');
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  // The owner's path is 85 + 14 = 99 bytes and the session socket's is 85 + 22 = 107. The first
  // must be accepted and the second refused, so a renamed socket would need a new padding length.
  ASSERT_EQ(folder.size() + std::string("/corvaned.sock").size(), 99u);
  ServerProcess server;
  ASSERT_TRUE(server.start({"-d", folder}));
  EXPECT_EQ(server.wait_exit(), 1);
  EXPECT_EQ(server.err(), "corvaned: cannot listen on " + folder +
                              "/corvaned-session.sock: path must be shorter than SUN_LEN\n");
  // The owner's socket is made first and its file remains; the session socket was never created.
  EXPECT_EQ(folder_names(folder), std::set<std::string>{"corvaned.sock"});
}

struct ServingCase {
  std::string name;
  // The folder given with -d, made inside the temporary one; "" is that one.
  std::string folder;
  std::vector<std::string> extra;  // "@" is the temporary folder
  std::string shown;               // how the serving line shows the folder
  std::string before;              // lines before the serving line
  unsigned session_mode;
};

TEST(StartUp, ServesWhatTheFolderAndOptionsAllow) {
  const std::vector<ServingCase> cases = {
      // Followed to the private folder it names.
      {"folder through a symbolic link", "link", {}, "link", "", 0600},
      // The argument's bytes are kept; the line shows a bad one as U+FFFD.
      {"folder name that is not UTF-8", "d\xFF", {}, "d\xEF\xBF\xBD", "", 0600},
      // A session key answers the -G note's concern.
      {"-G with -k", "", {"-G", "-k", "@/key"}, "", "", 0660},
      {"-k alone", "", {"-k", "@/key"}, "", "", 0600},
  };
  for (const ServingCase& k : cases) {
    SCOPED_TRACE(k.name);
    TempFolder dir;
    // Written for every case, used or not; it also shows that an extra file in the folder does not
    // get in the way of serving.
    ASSERT_TRUE(write_file(dir.file("key"), kKey));
    std::string folder = dir.path();
    // The path given with -d and the folder that holds the files differ for the symbolic link, so
    // they are kept apart.
    std::string real = dir.path();
    if (k.folder == "link") {
      real = dir.file("real");
      ASSERT_EQ(mkdir(real.c_str(), 0700), 0);
      // The link's target is relative, so it resolves beside the link, inside the temporary
      // folder.
      ASSERT_EQ(symlink("real", dir.file("link").c_str()), 0);
      folder = dir.file("link");
    } else if (!k.folder.empty()) {
      folder = real = dir.file(k.folder);
      ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    }
    std::vector<std::string> extra;
    for (const std::string& a : k.extra) extra.push_back(with_folder(a, dir.path()));
    ServerProcess server;
    ASSERT_TRUE(server.start_serving(folder, extra)) << server.err();
    const std::string shown = k.shown.empty() ? dir.path() : dir.file(k.shown);
    EXPECT_EQ(server.err(), k.before + serving_line(shown, 0, 0));
    // Checked in the real folder, so for the link case this also proves that the sockets were made
    // in the folder it points to.
    EXPECT_EQ(mode_of(real + "/corvaned-session.sock"), k.session_mode);
    EXPECT_EQ(mode_of(real + "/corvaned.sock"), 0600u);
    // Connects through the path as given, so the link or the odd byte in the name is used by the
    // client as well.
    auto c = Connection::open(folder + "/corvaned.sock");
    ASSERT_TRUE(c);
    EXPECT_TRUE(say_hello(*c, "tester"));
  }
}

}  // namespace
}  // namespace e2e
