/*
 * Tests csv::write_save_set, which puts several tables on disk as one set. New content goes to
 * temporary files, a marker that pairs them with their targets is renamed into place, the files
 * are renamed over the targets and the marker is removed. A whole marker lets the next save finish
 * renames that were cut short, so a reader who follows it sees one set and no mix. The names and
 * the marker text are tested first, then real saves in a temporary folder, where SysFaults makes
 * chosen system calls fail or end the process.
 */
#include "csv/save_set.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "csv/csv.h"
#include "csv/test_files.h"
#include "model/field_index.h"
#include "store/sys.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

using model::ListId;
using model::TableId;
using store::SysCall;
using store::SysFaults;

// Exit code of a child that SysFaults::crash ended. It must differ from 0 and 1, which the child
// uses for a save that succeeded or failed.
constexpr int CRASHED = 86;

using csv_test::slurp;
using csv_test::spill;

unsigned mode_of(const std::string& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 0777;
}

// Two tables whose rows say which set they belong to.
struct Set {
  model::Table sites{TableId::list(ListId::Sites).schema()};
  model::Table rooms{TableId::list(ListId::Rooms).schema()};
  // EXPECT is used because ASSERT returns from its function with a value-less return, which
  // GoogleTest does not allow in a constructor.
  explicit Set(const std::string& tag) {
    EXPECT_TRUE(sites.add_row({"site " + tag, "", ""}).ok());
    EXPECT_TRUE(rooms.add_row({"site " + tag, "room " + tag, "", ""}).ok());
  }
};

// Faults are static state, so they are cleared on both sides of a test: one that stops at an
// ASSERT with a fault still set would otherwise pass it on to the next.
class SaveSet : public ::testing::Test {
 protected:
  void SetUp() override {
    SysFaults::clear();
    dir = folder.path();
    main = dir + "/set.csv";
    rooms = dir + "/set-rooms.csv";
  }
  void TearDown() override { SysFaults::clear(); }
  // The jobs hold pointers into s, so the Set must outlive them.
  std::vector<csv::SaveJob> jobs(const Set& s) {
    return {csv::SaveJob{main, &s.sites}, csv::SaveJob{rooms, &s.rooms}};
  }
  // Files in the folder other than the targets.
  std::vector<std::string> others() {
    // A leftover temporary file or marker shows up here by its bare name. Directory order is not
    // fixed, so a plain list comparison works only while at most one name is expected.
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) {
      std::string p = e.path().string();
      if (p != main && p != rooms) out.push_back(e.path().filename().string());
    }
    return out;
  }
  test_support::TempFolder folder{"cv_saveset"};
  std::string dir;
  std::string main;
  std::string rooms;
};

TEST(SaveSetNames, FilesOfASet) {
  // The suffix goes before the extension, and .csv is recognised in either case. A path that ends
  // in a slash gets a default file name, while a name that is only .csv counts as having no
  // extension. An empty suffix gives the path back unchanged, even for dir/.
  struct Case {
    std::string main;
    std::string sites;
    std::string marker;
  } cases[] = {
      {"/d/export.csv", "/d/export-sites.csv", "/d/export.saving"},
      {"x.CSV", "x-sites.csv", "x.saving"},
      {"dir/", "dir/corvane-sites.csv", "dir/corvane.saving"},
      {".csv", ".csv-sites.csv", ".csv.saving"},
      {"a.csv", "a-sites.csv", "a.saving"},
      {"/d/plain", "/d/plain-sites.csv", "/d/plain.saving"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(csv::table_file_path(c.main, "-sites"), c.sites) << c.main;
    EXPECT_EQ(csv::table_file_path(c.main, ""), c.main) << c.main;
    EXPECT_EQ(csv::marker_path(c.main), c.marker) << c.main;
  }
}

TEST(SaveSetNames, EscapesRoundTrip) {
  // A tab separates the two names on a marker line, so a tab within a path must be escaped, and
  // the backslash too, or escapes could not be told from plain text. A space needs no escape.
  const std::string path = "/d/a\tb\\c\xFF\xC3\xA9 d";
  const std::string escaped = csv::escape_marker_path(path);
  EXPECT_EQ(escaped, "/d/a\\x09b\\x5cc\\xff\\xc3\\xa9 d");
  EXPECT_EQ(csv::unescape_marker_path(escaped), path);
  EXPECT_EQ(csv::unescape_marker_path("\\x4A\\x4a"), "JJ");
  // Refused in turn: a lone backslash, a missing digit, a letter other than x, a digit that is not
  // hexadecimal, and a short form that is not in use.
  for (std::string bad : {"\\", "\\x4", "\\y41", "\\xg1", "a\\n"}) {
    EXPECT_FALSE(csv::unescape_marker_path(bad)) << bad;
  }
}

TEST(SaveSetNames, SamePath) {
  EXPECT_TRUE(csv::same_path("/a//b/./c", "/a/b/c/"));
  EXPECT_FALSE(csv::same_path("/a/b", "a/b"));
  EXPECT_FALSE(csv::same_path("/a/b", "/a/b/c"));
}

TEST_F(SaveSet, ReadMarker) {
  const std::string m = dir + "/m.saving";
  // A marker has a first line, then a temporary name, a tab and a target for each file, then an
  // end line. CR LF is accepted, and whatever follows the first end line is ignored.
  spill(m,
        "Corvanum save set 1\r\n/d/a.1.tmp\t/d/a\n/d/b\\x09.2.tmp\t/d/b\\x09\nend\nignored\nend\n");
  csv::MarkerRead r = csv::read_marker(m);
  ASSERT_EQ(r.state, csv::MarkerRead::State::Whole) << r.error;
  EXPECT_EQ(r.pairs,
            (std::vector<csv::SavePair>{{"/d/a.1.tmp", "/d/a"}, {"/d/b\t.2.tmp", "/d/b\t"}}));

  // In turn: another number in the first line, an end line cut short, an end line without its line
  // break, a relative temporary name, a relative target, a space for the tab, and a broken escape.
  // Without the last line break nothing proves that the marker was written to its end.
  const char* not_whole[] = {
      "Corvanum save set 2\n/d/a.1.tmp\t/d/a\nend\n", "Corvanum save set 1\n/d/a.1.tmp\t/d/a\nen\n",
      "Corvanum save set 1\n/d/a.1.tmp\t/d/a\nend",   "Corvanum save set 1\na.1.tmp\t/d/a\nend\n",
      "Corvanum save set 1\n/d/a.1.tmp\td/a\nend\n",  "Corvanum save set 1\n/d/a.1.tmp /d/a\nend\n",
      "Corvanum save set 1\n/d/a\\q\t/d/a\nend\n",
  };
  for (const char* text : not_whole) {
    spill(m, text);
    csv::MarkerRead bad = csv::read_marker(m);
    EXPECT_EQ(bad.state, csv::MarkerRead::State::NotWhole) << text;
    EXPECT_EQ(bad.error, "not a whole save set");
  }
  EXPECT_EQ(csv::read_marker(dir + "/none").state, csv::MarkerRead::State::Missing);
}

TEST_F(SaveSet, OneTableIsRenamedWithoutAMarker) {
  Set a("a");
  std::vector<csv::SaveJob> one = {csv::SaveJob{main, &a.sites}};
  ASSERT_TRUE(csv::write_save_set(main, one).ok());
  EXPECT_EQ(slurp(main), csv::render_table(a.sites));
  // A rename replaces a name in one step, so a single table is whole without a marker.
  EXPECT_EQ(SysFaults::count(SysCall::rename), 1);
  EXPECT_TRUE(others().empty());
  EXPECT_EQ(mode_of(main), 0600u);
}

TEST_F(SaveSet, SeveralTablesGoInUnderAMarker) {
  Set a("a");
  // The marker is itself renamed into place, so a reader finds it complete or not at all.
  ASSERT_TRUE(csv::write_save_set(main, jobs(a)).ok());
  EXPECT_EQ(slurp(main), csv::render_table(a.sites));
  EXPECT_EQ(slurp(rooms), csv::render_table(a.rooms));
  // The marker and both files.
  EXPECT_EQ(SysFaults::count(SysCall::rename), 3);
  EXPECT_TRUE(others().empty());
}

TEST_F(SaveSet, ReplacedFileKeepsItsMode) {
  spill(main, "old");
  ::chmod(main.c_str(), 0644);
  Set a("a");
  ASSERT_TRUE(csv::write_save_set(main, jobs(a)).ok());
  // The content arrives in a new file, so the mode of the old one has to be carried over. rooms
  // did not exist before and gets 0600.
  EXPECT_EQ(mode_of(main), 0644u);
  EXPECT_EQ(mode_of(rooms), 0600u);
}

TEST_F(SaveSet, MissingFolderLeavesNoTemporaryFile) {
  Set a("a");
  // Only the second target lies in a missing folder, yet the first must not be written either.
  const std::string nowhere = dir + "/none/set-rooms.csv";
  std::vector<csv::SaveJob> js = {csv::SaveJob{main, &a.sites}, csv::SaveJob{nowhere, &a.rooms}};
  Status s = csv::write_save_set(main, js);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error(), nowhere + ": the folder " + dir + "/none does not exist");
  EXPECT_TRUE(fs::is_empty(dir));
}

// A folder that cannot be looked at, or a working folder that cannot be
// told for a relative name, stops the save with its cause; what was written
// before is removed again.
TEST_F(SaveSet, FailedLooksAtTheFoldersAreReportedAndLeaveNothing) {
  const std::string cause = store::os_error_text(EIO);
  struct Case {
    SysCall call;
    // Calls of this kind that go through before one fails: 2 lets two stat calls pass and fails
    // the third.
    int skip;
    bool relative;
    std::string message;
  };
  const std::vector<Case> cases = {
      {SysCall::stat, 0, false, main + ": cannot examine the folder " + dir + ": " + cause},
      // The second table's folder, once the first table's file is written.
      {SysCall::stat, 2, false, rooms + ": cannot examine the folder " + dir + ": " + cause},
      {SysCall::getcwd, 0, true, "set.csv: " + cause},
  };
  const std::string cwd = fs::current_path().string();
  Set a("a");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    std::vector<csv::SaveJob> js = jobs(a);
    if (c.relative) {
      // The working folder belongs to the whole process. It is set back before the first ASSERT
      // below, which could otherwise leave later tests in a folder that gets removed.
      fs::current_path(dir);
      js = {csv::SaveJob{"set.csv", &a.sites}, csv::SaveJob{"set-rooms.csv", &a.rooms}};
    }
    SysFaults::fail(c.call, c.skip, EIO);
    Status s = csv::write_save_set(js[0].path, js);
    SysFaults::clear();
    fs::current_path(cwd);
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error(), c.message);
    EXPECT_TRUE(fs::is_empty(dir));
  }
}

TEST_F(SaveSet, WhatWouldNotReadBackIsNeverWritten) {
  // Reading changes each of these: the blank is trimmed, the tab and the line break become spaces,
  // and the date becomes 2025-03-09. The save reads its own output back before writing and refuses
  // if the rows differ.
  const char* values[] = {" padded", "tab\tinside", "2025/03/09", "line\nbreak"};
  for (const char* v : values) {
    model::Table items(TableId::Items.schema());
    std::vector<std::string> row(items.schema->fields.size());
    row[model::fields::items::SERIAL] = "SN";
    // The purchase date is the one field where another date form changes.
    for (std::size_t f = 0; f < row.size(); ++f) {
      if (items.schema->fields[f].kind == model::FieldKind::Date) row[f] = v;
    }
    row[model::fields::items::TYPE] = v;
    ASSERT_TRUE(items.add_row(row).ok());
    std::vector<csv::SaveJob> js = {csv::SaveJob{main, &items}};
    Status s = csv::write_save_set(main, js);
    ASSERT_FALSE(s.ok()) << v;
    EXPECT_EQ(s.error(),
              "internal check failed: the program could not read back what it was about to "
              "write, so nothing was written");
    EXPECT_TRUE(fs::is_empty(dir)) << v;
  }
  // A row of empty values is dropped on reading, so one row would come back as none.
  model::Table blank(TableId::list(ListId::Sites).schema());
  ASSERT_TRUE(blank.add_row({"", "", ""}).ok());
  std::vector<csv::SaveJob> js = {csv::SaveJob{main, &blank}};
  EXPECT_FALSE(csv::write_save_set(main, js).ok());
}

TEST_F(SaveSet, MarkerThatIsNotWholeIsRemovedWithoutRenaming) {
  spill(dir + "/set.csv.7.tmp", "stale");
  spill(dir + "/set.saving", "Corvanum save set 1\n" + dir + "/set.csv.7.tmp\t" + main + "\n");
  Set a("a");
  ASSERT_TRUE(csv::write_save_set(main, jobs(a)).ok());
  EXPECT_EQ(slurp(main), csv::render_table(a.sites));
  // The stale file is still there, which shows that no rename took it; the marker without an end
  // line is gone.
  EXPECT_EQ(others(), std::vector<std::string>{"set.csv.7.tmp"});
}

TEST_F(SaveSet, InterruptedSaveIsFinishedFirst) {
  // Killed after the first of two renames: rooms still waits in its
  // temporary file.
  Set a("a");
  spill(main, csv::render_table(a.sites));
  const std::string temp = rooms + ".4711.tmp";
  spill(temp, csv::render_table(a.rooms));
  // Both pairs are listed although set.csv.4711.tmp does not exist: a missing temporary file means
  // that its rename was already done.
  spill(dir + "/set.saving", "Corvanum save set 1\n" + dir + "/set.csv.4711.tmp\t" + main + "\n" +
                                 temp + "\t" + rooms + "\nend\n");
  auto m = csv::read_marker(dir + "/set.saving");
  ASSERT_EQ(m.state, csv::MarkerRead::State::Whole);
  auto done = csv::finish_save_set(dir + "/set.saving", m.pairs);
  ASSERT_TRUE(done.ok()) << done.error();
  // Counts the renames made now, not the pairs listed.
  EXPECT_EQ(*done, 1u);
  EXPECT_EQ(slurp(rooms), csv::render_table(a.rooms));
  EXPECT_TRUE(others().empty());
}

TEST_F(SaveSet, MarkerPairsOutsideTheSetAreNotActedOn) {
  // A marker that someone else wrote: one pair aims at a file that is not
  // one of the set's, one has a temporary that is not its target's own.
  const std::string victim = dir + "/victim";
  const std::string evil = dir + "/evil";
  spill(victim, "precious");
  spill(evil, "bad");
  const std::string other_temp = dir + "/set-rooms.csv.x.tmp";
  spill(other_temp, "bad too");
  // The marker is whole, so only the check of each pair holds it back: a target outside the set,
  // an x where the temporary name needs a number, and a temporary name unrelated to its target.
  spill(dir + "/set.saving", "Corvanum save set 1\n" + evil + "\t" + victim + "\n" + other_temp +
                                 "\t" + rooms + "\n" + evil + "\t" + main + "\nend\n");
  Set a("a");
  ASSERT_TRUE(csv::write_save_set(main, jobs(a)).ok());
  EXPECT_EQ(slurp(victim), "precious");
  // A rename would have taken this file away, so finding it shows that neither pair naming it was
  // carried out.
  EXPECT_EQ(slurp(evil), "bad");
  EXPECT_EQ(slurp(other_temp), "bad too");
  EXPECT_EQ(slurp(main), csv::render_table(a.sites));
  EXPECT_FALSE(fs::exists(dir + "/set.saving"));
}

TEST(SaveSetTrust, OnlyATargetsOwnTemporaryName) {
  const std::vector<std::string> own = {"/d/set.csv", "/d/set-rooms.csv"};
  // A pair is kept if its target is in own and its temporary name is that target plus a dot,
  // digits and .tmp. Doubled slashes and . steps do not matter, but 12a is not a number, /e is
  // another folder, and a path that goes on with .. is refused.
  struct Case {
    csv::SavePair pair;
    bool trusted;
  } cases[] = {
      {{"/d/set.csv.12.tmp", "/d/set.csv"}, true},
      {{"/d/./set.csv.1.tmp", "/d//set.csv"}, true},
      {{"/e/set.csv.12.tmp", "/d/set.csv"}, false},
      {{"/d/set.csv.tmp", "/d/set.csv"}, false},
      {{"/d/set.csv.12a.tmp", "/d/set.csv"}, false},
      {{"/d/set-rooms.csv.12.tmp", "/d/set.csv"}, false},
      {{"/d/x.12.tmp", "/d/x"}, false},
      {{"/d/set.csv.12.tmp/../set.csv", "/d/set.csv"}, false},
  };
  for (const Case& c : cases) {
    std::vector<csv::SavePair> one = {c.pair};
    EXPECT_EQ(csv::trusted_pairs(one, own).size(), c.trusted ? 1u : 0u) << c.pair.temp;
  }
}

TEST_F(SaveSet, NewFilesNeverReplaceNorFollowALink) {
  Set a("a");
  const std::string elsewhere = dir + "/elsewhere";
  // The link points at nothing, so a check that follows links would find no file at rooms. The
  // name is taken all the same, and the save must stop.
  fs::create_symlink(elsewhere, rooms);
  Status s = csv::write_save_set(main, jobs(a), csv::Placing::NewFiles);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error(), rooms + ": " + store::os_error_text(EEXIST));
  EXPECT_FALSE(fs::exists(elsewhere));
  EXPECT_FALSE(fs::exists(main));
  EXPECT_EQ(others(), std::vector<std::string>{});
}

TEST_F(SaveSet, NewFilesWhereTheSystemCannotRenameWithoutReplacing) {
  // The link and unlink road.
  Set a("a");
  // EINVAL is what a system reports when it does not support renaming without replacing. Linking
  // the file to its target keeps the promise, since a link fails if the name exists.
  SysFaults::fail_always(SysCall::rename, EINVAL);
  std::vector<csv::SaveJob> one = {csv::SaveJob{main, &a.sites}};
  ASSERT_TRUE(csv::write_save_set(main, one, csv::Placing::NewFiles).ok());
  EXPECT_EQ(slurp(main), csv::render_table(a.sites));
  EXPECT_TRUE(others().empty());
}

TEST_F(SaveSet, FinishingNewFilesLeavesAFileMadeMeanwhile) {
  Set a("a");
  const std::string temp = rooms + ".4711.tmp";
  spill(temp, csv::render_table(a.rooms));
  spill(rooms, "made meanwhile");
  std::vector<csv::SavePair> pairs = {{temp, rooms}};
  // The first round uses the rename that does not replace, the second link and unlink. Both must
  // refuse and keep the temporary file, the only copy of the new rows.
  for (bool no_replace_call : {true, false}) {
    SysFaults::clear();
    if (!no_replace_call) SysFaults::fail_always(SysCall::rename, EINVAL);
    auto done = csv::finish_save_set(dir + "/set.saving", pairs, csv::Placing::NewFiles);
    ASSERT_FALSE(done.ok());
    EXPECT_EQ(done.error(), rooms + ": " + store::os_error_text(EEXIST));
    EXPECT_EQ(slurp(rooms), "made meanwhile");
    EXPECT_TRUE(fs::exists(temp));
  }
  // A link made just before a crash: the same file under both names.
  SysFaults::clear();
  fs::remove(rooms);
  fs::create_hard_link(temp, rooms);
  // The target exists, but as the same file as the temporary one, so this is no clash: only the
  // temporary name is left to remove.
  auto done = csv::finish_save_set(dir + "/set.saving", pairs, csv::Placing::NewFiles);
  ASSERT_TRUE(done.ok()) << done.error();
  EXPECT_FALSE(fs::exists(temp));
}

// What a reader of the set sees: a listed temporary file where the marker
// still names one, else the file itself.
std::pair<std::string, std::string> seen(const std::string& dir, const std::string& main,
                                         const std::string& rooms) {
  // Once a rename is done the temporary file is gone and the target holds the new content. Without
  // a whole marker, temporary files are ignored even if some exist.
  auto pick = [&](const std::string& target) {
    auto m = csv::read_marker(dir + "/set.saving");
    if (m.state == csv::MarkerRead::State::Whole) {
      for (const auto& p : m.pairs) {
        if (p.target == target && fs::exists(p.temp)) return slurp(p.temp);
      }
    }
    return slurp(target);
  };
  return {pick(main), pick(rooms)};
}

TEST_F(SaveSet, CrashAtEveryStepIsWholeAndFinishedByTheNextSave) {
  Set old_set("old");
  Set a("a");
  Set b("b");
  const auto old_files =
      std::make_pair(csv::render_table(old_set.sites), csv::render_table(old_set.rooms));
  const auto a_files = std::make_pair(csv::render_table(a.sites), csv::render_table(a.rooms));
  int crashes = 0;
  for (SysCall call :
       {SysCall::open, SysCall::write, SysCall::sync, SysCall::rename, SysCall::unlink}) {
    // skip grows until the save runs through without reaching the chosen call. If a save makes
    // three renames, skips 0 to 2 crash and skip 3 ends the loop.
    for (int skip = 0;; ++skip) {
      SysFaults::clear();
      fs::remove_all(dir);
      fs::create_directory(dir);
      ASSERT_TRUE(csv::write_save_set(main, jobs(old_set)).ok());
      pid_t pid = ::fork();
      ASSERT_GE(pid, 0);
      // The crash ends its process, so the save runs in a child. The child leaves by _exit, which
      // runs no destructors or exit handlers, so it cannot remove the folder the parent is about
      // to check.
      if (pid == 0) {
        SysFaults::crash(call, skip, CRASHED);
        Status s = csv::write_save_set(main, jobs(a));
        ::_exit(s.ok() ? 0 : 1);
      }
      int status = 0;
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      ASSERT_TRUE(WIFEXITED(status));
      if (WEXITSTATUS(status) == 0) break;
      ASSERT_EQ(WEXITSTATUS(status), CRASHED) << static_cast<int>(call) << " " << skip;
      ++crashes;
      auto view = seen(dir, main, rooms);
      // Both files must come from the same set: old sites beside new rooms would be the mix that
      // the marker prevents.
      EXPECT_TRUE(view == old_files || view == a_files) << static_cast<int>(call) << " " << skip;

      // The next save runs on top of whatever the crash left and must succeed without any cleaning
      // up by hand.
      ASSERT_TRUE(csv::write_save_set(main, jobs(b)).ok());
      EXPECT_EQ(slurp(main), csv::render_table(b.sites));
      EXPECT_EQ(slurp(rooms), csv::render_table(b.rooms));
      EXPECT_FALSE(fs::exists(dir + "/set.saving"));
    }
  }
  // If the faults never fired, each loop would end at skip 0 and the test would pass without
  // having tried a crash.
  EXPECT_GT(crashes, 10);
}

TEST_F(SaveSet, FailedRenameKeepsTheMarkerForTheNextSave) {
  Set a("a");
  SysFaults::fail(SysCall::rename, 1, EIO);  // the first file, after the marker
  Status s = csv::write_save_set(main, jobs(a));
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error(), main + ": " + store::os_error_text(EIO));
  EXPECT_TRUE(fs::exists(dir + "/set.saving"));
  // The failure on main does not keep rooms from being renamed. The marker stays because the new
  // content of main still waits in its temporary file.
  EXPECT_EQ(slurp(rooms), csv::render_table(a.rooms));
  SysFaults::clear();
  Set b("b");
  ASSERT_TRUE(csv::write_save_set(main, jobs(b)).ok());
  EXPECT_EQ(slurp(main), csv::render_table(b.sites));
  EXPECT_TRUE(others().empty());
}

}  // namespace
