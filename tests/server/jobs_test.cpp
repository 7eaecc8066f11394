/*
 * Runs the server's CSV export and import on throwaway folders and compares the files, the error
 * texts and the journal that result. A typical test opens a data folder as a ServerState, fills it
 * through core::commit_changes or lays hand-written CSV files beside it, then calls export_csv or
 * import_csv and often opens a folder again to see what the journal kept. An exported set is a
 * main file plus siblings named by a suffix on its stem, fourteen files in all, with a .saving
 * marker present while the renames are unfinished. Failures and crashes come from
 * store::SysFaults, which is shared by the tests and so is cleared around each one.
 */
#include "server/jobs.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "core/commit.h"
#include "csv/save_set.h"
#include "csv/test_files.h"
#include "model/field_index.h"
#include "store/safe_write.h"
#include "store/sys.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

using model::ListId;
using model::TableId;

// Given as the time of each commit and import, so that no result hangs on the clock and an entry's
// time can be compared exactly.
const char kTime[] = "2026-03-09T07:05:00Z";

using csv_test::slurp;
using csv_test::spill;

// Finds a column by a linear search for its key; the position is also the index into a row's
// values, because row_of sizes rows by the same field list.
std::size_t field(TableId t, std::string_view key) {
  const auto& fields = t.schema().fields;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].key == key) return i;
  }
  // An ASSERT macro cannot be used in a function that returns a value, so the failure is recorded
  // and the caller goes on with column 0.
  ADD_FAILURE() << "no field " << key;
  return 0;
}

// Values for a row of t, with the named fields set.
std::vector<std::string> row_of(
    TableId t, std::initializer_list<std::pair<std::string_view, std::string>> set) {
  // The row has one slot per schema field whatever is set, so fields that are not named stay empty
  // strings and each value sits at its schema position.
  std::vector<std::string> v(t.schema().fields.size());
  for (const auto& [key, value] : set) v[field(t, key)] = value;
  return v;
}

// Built in place: GCC 12 warns falsely about a moved-in Insert.
void add_insert(std::vector<core::Change>& changes, TableId t, std::vector<std::string> values) {
  // The reference points into the vector and holds only until the next emplace_back, which may
  // move the elements.
  auto& ins = std::get<core::Insert>(changes.emplace_back(std::in_place_type<core::Insert>));
  ins.table = t;
  ins.values = std::move(values);
}

// Gives each test its own temporary folder, in which data folders and CSV files lie side by side.
// The helpers work on paths under dir, which is only set once SetUp has run.
class Jobs : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fault still armed from elsewhere would otherwise hit the first file call of this test.
    store::SysFaults::clear();
    dir = tmp.path();
  }
  // This also runs when an ASSERT leaves a test early, before the test reached its own clear().
  void TearDown() override { store::SysFaults::clear(); }
  std::string folder(const std::string& name) {
    std::string p = dir + "/" + name;
    fs::create_directories(p);
    return p;
  }
  core::ServerState open(const std::string& data) {
    // The message after << is built only when the check fails, so error() is not asked of a good
    // result.
    auto st = core::open_data_folder(data, false);
    EXPECT_TRUE(st.ok()) << st.error();
    return std::move(st.value());
  }
  std::string journal_of(const std::string& data) { return slurp(data + "/corvane.journal"); }
  // The ASSERT returns from this helper only: a refused commit marks the test as failed, but the
  // calling test still runs on.
  void insert(core::ServerState& st, std::vector<core::Change> changes) {
    auto r = core::commit_changes(st, changes, "tester", "tui", kTime);
    ASSERT_TRUE(r.ok()) << core::commit_error_text(*r.error);
  }
  test_support::TempFolder tmp{"cv_jobs"};
  std::string dir;
};

// Values that a spreadsheet or a careless writer would get wrong.
const std::vector<std::string> kTricky = {
    "say \"hi\"",
    "a,b",
    "a;b",
    "=1+1",
    "+49 30 123",
    "-x",
    "-12.5",
    "@home",
    "'=quoted",
    "''x",
    "Grüße, Zoë; 東京 \"🙂\"",
    "-",
    "'",
    "trailing quote\"",
    "\"lead quote",
};

// Exports a filled inventory, imports the set into a second data folder and exports that again.
// Any value that the writer and the reader treat differently shows up as a difference between the
// two sets.
TEST_F(Jobs, RoundTripIsByteEqual) {
  std::string a = folder("a");
  core::ServerState st = open(a);
  std::vector<core::Change> changes;
  for (std::size_t i = 0; i < kTricky.size(); ++i) {
    const std::string& v = kTricky[i];
    // Even rows carry the word today as their date and odd rows a real date, so both plain text
    // and a date must survive the trip.
    add_insert(changes, TableId::Items,
               row_of(TableId::Items, {{"serial", "SN" + std::to_string(i)},
                                       {"notes", v},
                                       {"model", v},
                                       {"date", i % 2 ? "2025-03-09" : "today"}}));
    add_insert(changes, TableId::Ports,
               row_of(TableId::Ports, {{"device", v}, {"port", "p" + std::to_string(i)}}));
    add_insert(changes, TableId::list(ListId::Sites),
               row_of(TableId::list(ListId::Sites), {{"name", v}}));
  }
  add_insert(changes, TableId::Connections,
             row_of(TableId::Connections, {{"id", "C1"}, {"notes", "x"}}));
  insert(st, changes);

  auto first = server::export_csv(dir + "/one.csv", st);
  ASSERT_TRUE(first.ok()) << first.error();
  ASSERT_EQ(first->size(), 14u);

  std::string b = folder("b");
  core::ServerState empty = open(b);
  auto n = server::import_csv(empty, dir + "/one.csv", "tester", kTime);
  ASSERT_TRUE(n.ok()) << n.error();
  // One is counted per row: 15 tricky values in three tables and one connection make 46.
  EXPECT_EQ(*n, changes.size());

  // Opened again from disk instead of using the state just imported into, so the second export
  // shows what the journal holds and not just what was in memory.
  core::ServerState reopened = open(b);
  auto second = server::export_csv(dir + "/two.csv", reopened);
  ASSERT_TRUE(second.ok()) << second.error();
  for (std::size_t i = 0; i < 14; ++i) {
    EXPECT_EQ(slurp((*first)[i]), slurp((*second)[i])) << (*first)[i];
  }
  // Equal files alone would not show how a formula is written; this pins the apostrophe put before
  // =1+1, which the import has to take off again.
  EXPECT_NE(slurp(dir + "/one.csv").find("'=1+1"), std::string::npos);
}

TEST_F(Jobs, ValuesThatCannotReadBackStopTheExport) {
  // Only an old journal can hold these; the reader would turn them into
  // spaces, so the files are never written.
  for (std::string v : {"tab\there", "cr\rhere", "two\nlines", " padded"}) {
    // The name joins the length and the code of the fourth character, because two of the values
    // have seven bytes: the carriage return case gives d7104 and the padded one d7100.
    std::string data = folder("d" + std::to_string(v.size()) + std::to_string(v[3]));
    core::ServerState st = open(data);
    insert(st, {core::Insert{TableId::Items, row_of(TableId::Items, {{"notes", v}})}});
    auto r = server::export_csv(data + "/out.csv", st);
    ASSERT_FALSE(r.ok()) << v;
    EXPECT_EQ(r.error(),
              "internal check failed: the program could not read back what it was about to "
              "write, so nothing was written");
    // Looking at the whole folder catches a temporary file or a marker as well as a finished CSV
    // file.
    for (const auto& e : fs::directory_iterator(data)) {
      EXPECT_EQ(e.path().filename(), "corvane.journal");
    }
  }
}

// One taken name anywhere in the set refuses the whole export, and the message gives that name
// instead of the one that was asked for.
TEST_F(Jobs, ExportNeverOverAFileOrALink) {
  std::string data = folder("d");
  core::ServerState st = open(data);
  spill(dir + "/corvane-ports.csv", "mine");
  auto r = server::export_csv(dir + "/corvane.csv", st);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), dir + "/corvane-ports.csv is already there; export to a new name or folder");
  // The main file's own name was free, so its absence shows that the names are checked before any
  // file is put in place.
  EXPECT_FALSE(fs::exists(dir + "/corvane.csv"));

  // A link that leads nowhere is there too: writing through it would make
  // a file wherever it points.
  fs::create_symlink(dir + "/nowhere", dir + "/x-sites.csv");
  auto l = server::export_csv(dir + "/x.csv", st);
  ASSERT_FALSE(l.ok());
  EXPECT_EQ(l.error(), dir + "/x-sites.csv is already there; export to a new name or folder");
  EXPECT_FALSE(fs::exists(dir + "/nowhere"));
  EXPECT_FALSE(fs::exists(dir + "/x.csv"));
}

// Tables without rows still get their files, each holding at least a header, so a set has the same
// fourteen names whatever the inventory holds.
TEST_F(Jobs, EmptyInventoryExportsFourteenFiles) {
  std::string data = folder("d");
  core::ServerState st = open(data);
  auto r = server::export_csv(dir + "/e.csv", st);
  ASSERT_TRUE(r.ok()) << r.error();
  ASSERT_EQ(r->size(), 14u);
  // The place in the returned list is checked too: connections is at index 1 and floors at 13, the
  // last.
  EXPECT_EQ((*r)[1], dir + "/e-connections.csv");
  EXPECT_EQ((*r)[13], dir + "/e-floors.csv");
  EXPECT_EQ(slurp(dir + "/e-sites.csv"), "Name,Address,Notes\n");
  // The marker belongs to an unfinished export and must be gone once the export succeeds.
  EXPECT_FALSE(fs::exists(dir + "/e.saving"));
}

// Each case lays out a bad set, imports it into a fresh data folder and expects an exact message
// and no trace in the journal.
TEST_F(Jobs, ImportRefusalsLeaveTheJournalEmpty) {
  struct Case {
    // Serves as both the data folder's name and the stem of the set, so the cases do not meet in
    // the shared temporary folder.
    std::string name;
    std::function<void(const std::string& set)> make;
    std::string error;  // "{set}" stands for the set's main file
  };
  std::vector<Case> cases = {
      {"nothing", [](const std::string&) {}, "{set} and the files beside it hold no rows"},
      {"blank", [](const std::string& set) { spill(set, "Serial Number\n\n"); },
       "{set} and the files beside it hold no rows"},
      {"extra",
       [](const std::string& set) {
         // Only the sites file is written here; a missing main file does not stop the siblings
         // from being read, so the refusal is about the columns.
         spill(csv::table_file_path(set, "-sites"), "Name,Colour,Mood\nMain,red,ok\n");
       },
       "{stem}-sites.csv has columns this version does not know (Colour, Mood); they would be "
       "lost, so nothing was imported"},
      {"folder", [](const std::string& set) { fs::create_directory(set); },
       "{set} is not a regular file"},
      {"quote", [](const std::string& set) { spill(set, "Serial Number\nSN1\n\"SN2\n"); },
       "{set}: line 3: a quoted value is never closed (a \" was opened and has no matching \")"},
  };
  for (const Case& c : cases) {
    std::string data = folder(c.name);
    std::string set = dir + "/" + c.name + ".csv";
    c.make(set);
    core::ServerState st = open(data);
    auto r = server::import_csv(st, set, "tester", kTime);
    ASSERT_FALSE(r.ok()) << c.name;
    std::string want = c.error;
    // The lengths 5 and 6 are those of the two placeholders with their braces. Only the first
    // occurrence is replaced, which is enough as each text has one.
    if (auto at = want.find("{set}"); at != std::string::npos) want.replace(at, 5, set);
    if (auto at = want.find("{stem}"); at != std::string::npos) {
      want.replace(at, 6, dir + "/" + c.name);
    }
    EXPECT_EQ(r.error(), want) << c.name;
    // The file and the state in memory are checked apart, since a refusal could leave either one
    // changed.
    EXPECT_EQ(journal_of(data), "") << c.name;
    EXPECT_TRUE(st.journal.entries.empty());
  }
}

TEST_F(Jobs, ImportOnlyIntoAnEmptyServer) {
  std::string data = folder("d");
  core::ServerState st = open(data);
  insert(st, {core::Insert{TableId::Items, row_of(TableId::Items, {{"serial", "S"}})}});
  const std::string before = journal_of(data);
  // The set does not exist, yet the answer is not the one about a set without rows: the server's
  // own data is looked at first.
  auto r = server::import_csv(st, dir + "/none.csv", "tester", kTime);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "the server already holds data; importing is only for an empty server");
  EXPECT_EQ(journal_of(data), before);
}

TEST_F(Jobs, ImportOfTheMainFileAlone) {
  std::string data = folder("d");
  spill(dir + "/in.csv", "Serial Number,Asset Tag\nSN1,T1\nSN2,T2\n");
  core::ServerState st = open(data);
  auto r = server::import_csv(st, dir + "/in.csv", "ann", kTime);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, 2u);
  // Each row becomes an entry of its own, but both carry the same txn, so the import stands in the
  // journal as one transaction.
  ASSERT_EQ(st.journal.entries.size(), 2u);
  EXPECT_EQ(st.journal.entries[0].actor(), "ann");
  // The caller passes an actor and a time but no origin; import_csv supplies this one itself.
  EXPECT_EQ(st.journal.entries[0].origin(), "import");
  EXPECT_EQ(st.journal.entries[0].time(), kTime);
  EXPECT_EQ(st.journal.entries[0].txn, st.journal.entries[1].txn);
  EXPECT_EQ(st.model.tables.items.rows.size(), 2u);
  // What was committed is what a restart reads.
  core::ServerState again = open(data);
  EXPECT_EQ(again.model.tables.items.rows[1].values, st.model.tables.items.rows[1].values);
}

TEST_F(Jobs, HandMadeFile) {
  // Another column order, aliases, a byte order mark, Windows-1252 text and
  // dates written other ways.
  std::string data = folder("d");
  // The file opens with the UTF-8 byte order mark although its text is not UTF-8: E9, E7, 93 and
  // 94 stand alone here, which UTF-8 does not allow, and are é, ç and the curly quotes in
  // Windows-1252.
  spill(dir + "/hand.csv",
        "\xEF\xBB\xBF"
        "Comments,Vendor,PURCHASED,S/N,tag,host\n"
        "caf\xE9 \x93quoted\x94,Fa\xE7on,2024/2/29,SN1,T1,srv1\n"
        ",Acme,2025.03.09,SN2,T2,srv2\n");
  spill(dir + "/hand-rooms.csv", "Name,Site\nR1,Main\n");
  core::ServerState st = open(data);
  std::vector<std::string> notes;
  auto r = server::import_csv(st, dir + "/hand.csv", "tester", kTime, &notes);
  ASSERT_TRUE(r.ok()) << r.error();
  // Two items from the main file and one room from its sibling.
  EXPECT_EQ(*r, 3u);
  const auto& rows = st.model.tables.items.rows;
  ASSERT_EQ(rows.size(), 2u);
  const TableId I = TableId::Items;
  EXPECT_EQ(rows[0].values[field(I, "tag")], "T1");
  EXPECT_EQ(rows[1].values[field(I, "hostname")], "srv2");
  EXPECT_EQ(rows[0].values[field(I, "serial")], "SN1");
  // The year-first date 2024/2/29 gets its month padded to two digits, and the leap day is kept
  // because 2024 is a leap year.
  EXPECT_EQ(rows[0].values[field(I, "date")], "2024-02-29");
  EXPECT_EQ(rows[1].values[field(I, "date")], "2025-03-09");
  EXPECT_EQ(rows[0].values[field(I, "manufacturer")], "Façon");
  EXPECT_EQ(rows[0].values[field(I, "notes")], "café “quoted”");
  const model::Table& rooms = st.model.tables.list(ListId::Rooms);
  ASSERT_EQ(rooms.rows.size(), 1u);
  EXPECT_EQ(rooms.rows[0].values[field(TableId::list(ListId::Rooms), "site")], "Main");
  // The import succeeds and still has something to tell, so the optional last argument must have
  // been filled.
  EXPECT_FALSE(notes.empty());
}

TEST_F(Jobs, HandMadeFileWithAnUnknownColumnIsRefused) {
  std::string data = folder("d");
  // The header is split at commas only, so Hostname;x is one unknown name. The aliases tag and S/N
  // are known and must stay out of the message.
  spill(dir + "/hand.csv", "Hostname;x,tag,S/N\nsrv1,T1,SN1\n");
  core::ServerState st = open(data);
  auto r = server::import_csv(st, dir + "/hand.csv", "tester", kTime);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), dir +
                           "/hand.csv has columns this version does not know (Hostname;x); "
                           "they would be lost, so nothing was imported");
}

TEST_F(Jobs, SpreadsheetFilesImportCleanly) {
  std::string data = folder("d");
  // Has the habits of spreadsheet programs: CR LF line ends, quotes around plain values, a line
  // break inside a quoted value and an empty line at the end.
  spill(dir + "/sheet.csv",
        "\"Serial Number\",\"Asset Tag\",\"Status\",\"Notes\"\r\n"
        "\"SN1\",\"T1\",\"Deployed\",\"line one\r\nline two\"\r\n"
        "SN2,T2,Stock,\r\n"
        "\r\n");
  spill(dir + "/sheet-porttypes.csv", "\"Name\",\"Kind\"\r\n\"RJ45\",\"Network\"\r\n\r\n");
  core::ServerState st = open(data);
  auto r = server::import_csv(st, dir + "/sheet.csv", "tester", kTime);
  ASSERT_TRUE(r.ok()) << r.error();
  // Two items and one port type; the empty last lines count for nothing.
  EXPECT_EQ(*r, 3u);
  // The CR LF inside the quotes becomes one space, not two.
  EXPECT_EQ(st.model.tables.items.rows[0].values[field(TableId::Items, "notes")],
            "line one line two");
}

TEST_F(Jobs, InterruptedExportIsImportedAsItWasMeantToBe) {
  std::string data = folder("d");
  const std::string set = dir + "/set.csv";
  const std::string sites = dir + "/set-sites.csv";
  // The items file was renamed into place, the sites file was not.
  spill(set, "Serial Number\nSN1\n");
  spill(sites, "Name\nOld site\n");
  // A waiting file has its final name with a number and .tmp added; this form is what ties it to
  // the name it was meant to take.
  spill(sites + ".4711.tmp", "Name\nNew site\n");
  // And a pair that names a file of another kind as a temporary.
  spill(dir + "/evil.csv", "Name\nEvil\n");
  const std::string rooms = dir + "/set-rooms.csv";
  // The marker is a heading line, then one pair per line with the temporary and the final name
  // split by a tab, then the line end.
  spill(dir + "/set.saving", "Corvanum save set 1\n" + sites + ".4711.tmp\t" + sites + "\n" + dir +
                                 "/evil.csv\t" + rooms + "\nend\n");
  core::ServerState st = open(data);
  auto r = server::import_csv(st, set, "tester", kTime);
  ASSERT_TRUE(r.ok()) << r.error();
  // One item and one site; the row in evil.csv must not be counted.
  EXPECT_EQ(*r, 2u);
  const model::Table& s = st.model.tables.list(ListId::Sites);
  ASSERT_EQ(s.rows.size(), 1u);
  // The waiting file wins over the one already under the final name, since the marker shows that
  // the rename was still to come.
  EXPECT_EQ(s.rows[0].values[model::fields::sites::NAME], "New site");
  EXPECT_TRUE(st.model.tables.list(ListId::Rooms).rows.empty());
}

// Differs from the 0 and 1 with which the child reports the export's outcome and from the parent's
// -1, so a planned crash cannot be mistaken for another ending.
constexpr int kCrashed = 86;

// Runs the export in a child process that dies at its skip-th rename (0 is
// the first); gives the child's exit status, kCrashed when it died there.
int export_crashing_at(int skip, const std::string& set, const core::ServerState& st) {
  // The child works on a copy of the state and of the fault settings, so what is armed there never
  // reaches the parent.
  pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    // The child must end here in either way: returning would run the rest of the test, and the
    // removal of the temporary folder, a second time.
    store::SysFaults::crash(store::SysCall::rename, skip, kCrashed);
    ::_exit(server::export_csv(set, st).ok() ? 0 : 1);
  }
  int status = 0;
  // A child killed by a signal has no exit status, so it is reported as -1 and fails the caller's
  // comparison with kCrashed.
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST_F(Jobs, ExportCrashedAtEachRenameImportsWholeOrNotAtAll) {
  std::string data = folder("d");
  core::ServerState st = open(data);
  std::vector<core::Change> changes;
  // Every table gets one row with all fields filled, so a file that the import passed over would
  // show in the row count.
  for (TableId t : model::TABLE_ORDER) {
    add_insert(changes, t, std::vector<std::string>(t.schema().fields.size(), "x"));
  }
  insert(st, changes);
  int crashes = 0;
  for (int skip = 0;; ++skip) {
    const std::string set = dir + "/crash" + std::to_string(skip) + "/set.csv";
    fs::create_directories(store::folder_of(set));
    const int status = export_crashing_at(skip, set, st);
    // Status 0 means that the export had fewer renames than skip and ran to its end, which is what
    // ends the loop.
    if (status == 0) break;
    ASSERT_EQ(status, kCrashed);
    ++crashes;
    // Before the marker nothing of the set is there; after it, the import
    // reads the files still waiting under their temporary names.
    std::string into = folder("into" + std::to_string(skip));
    core::ServerState fresh = open(into);
    auto r = server::import_csv(fresh, set, "tester", kTime);
    // Dying at rename 0 leaves the marker without its name, so the import finds no set at all.
    if (skip == 0) {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error(), set + " and the files beside it hold no rows");
    } else {
      ASSERT_TRUE(r.ok()) << skip << ": " << r.error();
      // The count is the same wherever the crash fell. At skip 5, four files have their final
      // names and ten are found through the marker.
      EXPECT_EQ(*r, changes.size()) << skip;
    }
  }
  EXPECT_EQ(crashes, 15);  // the marker and the fourteen files
}

// The set's files, in order, and anything else left in the folder.
std::vector<std::string> folder_files(const std::string& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename());
  // A directory iterator gives names in no set order, so they are sorted to let two folders be
  // compared.
  std::sort(out.begin(), out.end());
  return out;
}

TEST_F(Jobs, ExportOverAnExportOfTheSameNameInterruptedAtEachRename) {
  std::string data = folder("d");
  core::ServerState st = open(data);
  std::vector<core::Change> changes;
  for (TableId t : model::TABLE_ORDER) {
    add_insert(changes, t, std::vector<std::string>(t.schema().fields.size(), "old"));
  }
  insert(st, changes);
  // The first rename is the marker's; then one per file.
  for (int skip = 1; skip <= 14; ++skip) {
    SCOPED_TRACE(skip);
    const std::string folder_path = dir + "/crash" + std::to_string(skip);
    const std::string set = folder_path + "/set.csv";
    fs::create_directories(folder_path);
    // st was opened before the loop and never sees the rows added below, so each interrupted
    // export holds the old data.
    ASSERT_EQ(export_crashing_at(skip, set, st), kCrashed);
    // Without the marker the next export would have no sign that the files found here are its own
    // leftovers.
    ASSERT_TRUE(fs::exists(folder_path + "/set.saving"));

    // The data moves on, and the same export is run again.
    core::ServerState now = open(data);
    std::vector<core::Change> more;
    // The rows add up in the journal from pass to pass: on pass 3 the sites table has its old row
    // and New 1 to New 3, so the two exports differ at every skip.
    add_insert(more, TableId::list(ListId::Sites),
               row_of(TableId::list(ListId::Sites), {{"name", "New " + std::to_string(skip)}}));
    insert(now, more);
    auto r = server::export_csv(set, now);
    // Names that are already taken would normally refuse the export; here the interrupted export's
    // own files give way.
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->size(), 14u);

    // The result is exactly a fresh export of the new data, and nothing of
    // the interrupted one is left.
    const std::string fresh_folder = dir + "/fresh" + std::to_string(skip);
    fs::create_directories(fresh_folder);
    auto f = server::export_csv(fresh_folder + "/set.csv", now);
    ASSERT_TRUE(f.ok()) << f.error();
    // Comparing the names first shows that no marker and no .tmp file stayed behind; the contents
    // follow.
    EXPECT_EQ(folder_files(folder_path), folder_files(fresh_folder));
    for (const std::string& name : folder_files(fresh_folder)) {
      EXPECT_EQ(slurp(folder_path + "/" + name), slurp(fresh_folder + "/" + name)) << name;
    }
    for (const std::string& p : *r)
      EXPECT_EQ(fs::status(p).permissions() & fs::perms::all,
                fs::perms::owner_read | fs::perms::owner_write);
  }
}

TEST_F(Jobs, ExportOverAnInterruptedExportLeavesWhatElseTookItsNames) {
  std::string data = folder("d");
  core::ServerState st = open(data);
  // Interrupted after the items and connections files were renamed.
  auto interrupted = [&](const std::string& folder_path) {
    fs::create_directories(folder_path);
    // Rename 0 is the marker's, 1 the items file's and 2 the connections file's, so the child dies
    // at 3 with those in place.
    EXPECT_EQ(export_crashing_at(3, folder_path + "/set.csv", st), kCrashed);
  };
  struct Case {
    std::string what;
    std::function<void(const std::string& items)> take;
  };
  const std::vector<Case> cases = {
      {"a file made after the export stopped",
       [](const std::string& items) {
         fs::remove(items);
         spill(items, "mine");
         // Made later than the marker, whatever the clock's grain.
         struct timespec later[2] = {{0, UTIME_OMIT}, {::time(nullptr) + 60, 0}};
         // The first time is the access time, which UTIME_OMIT leaves alone; the second moves the
         // modification time 60 seconds ahead of now.
         ASSERT_EQ(::utimensat(AT_FDCWD, items.c_str(), later, 0), 0);
       }},
      {"a link",
       [this](const std::string& items) {
         // create_symlink throws when the name is taken, so the exported file has to go first.
         fs::remove(items);
         fs::create_symlink(dir + "/nowhere", items);
       }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case needs a folder of its own, because the refused export leaves the interrupted one
    // lying there.
    const std::string folder_path = dir + "/taken" + std::to_string(n++);
    interrupted(folder_path);
    const std::string items = folder_path + "/set.csv";
    c.take(items);
    auto r = server::export_csv(items, st);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), items + " is already there; export to a new name or folder");
    EXPECT_FALSE(fs::exists(dir + "/nowhere"));
    // A refusal must leave the marker alone, as it is what still ties the waiting temporary files
    // to their names.
    EXPECT_TRUE(fs::exists(folder_path + "/set.saving"));
  }
}

TEST_F(Jobs, ReadBackCheckNamesTheTable) {
  std::string data = folder("d");
  core::ServerState st = open(data);
  std::vector<core::Change> changes = {
      core::Insert{TableId::Items, row_of(TableId::Items, {{"serial", "S1"}})},
      core::Insert{TableId::Supplies, row_of(TableId::Supplies, {{"item", "cable"}})},
  };
  // Turns the changes into journal entries, which check_read_back then compares with a list of
  // changes: first the same list, then altered ones.
  auto prepared = core::prepare_commit(st, changes, "t", "import", kTime);
  ASSERT_TRUE(prepared.result.ok());
  EXPECT_TRUE(server::check_read_back(prepared.entries, changes).ok());

  std::vector<core::Change> other = changes;
  // Only the second change is altered, so the message has to name the supply lines and not the
  // items.
  std::get<core::Insert>(other[1]).values[model::fields::supplies::ITEM] = "changed";
  auto s = server::check_read_back(prepared.entries, other);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error(), "the imported supply lines do not read back the same");

  // Now one entry has no change to match. A row too many is reported for its table just like a
  // value that differs.
  other.pop_back();
  EXPECT_EQ(server::check_read_back(prepared.entries, other).error(),
            "the imported supply lines do not read back the same");
}

// Many rows are compared in parts side by side: a difference in any part
// is found.
TEST_F(Jobs, ReadBackCheckOfManyRowsFindsOneDifference) {
  core::ServerState st = open(folder("d"));
  std::vector<core::Change> changes;
  for (std::size_t i = 0; i < 20000; ++i) {
    auto& ins = std::get<core::Insert>(changes.emplace_back(std::in_place_type<core::Insert>));
    ins.table = TableId::Items;
    ins.values = row_of(TableId::Items, {{"serial", "S" + std::to_string(i)}});
  }
  auto prepared = core::prepare_commit(st, changes, "t", "import", kTime);
  ASSERT_TRUE(prepared.result.ok());
  EXPECT_TRUE(server::check_read_back(prepared.entries, changes).ok());
  const std::string differs =
      "the imported " + std::string(TableId::Items.schema().plural) + " do not read back the same";
  // The first row, one well inside and the last one, so that the edges of the split are covered
  // too.
  for (std::size_t at : {std::size_t{0}, std::size_t{12345}, std::size_t{19999}}) {
    // A new copy each time keeps it to a single difference per check.
    std::vector<core::Change> other = changes;
    std::get<core::Insert>(other[at]).values[model::fields::items::SERIAL] = "changed";
    EXPECT_EQ(server::check_read_back(prepared.entries, other).error(), differs) << at;
  }
}

TEST_F(Jobs, FailedAppendLeavesTheJournalEmptyForAnotherTry) {
  std::string data = folder("d");
  spill(dir + "/in.csv", "Serial Number\nSN1\n");
  {
    // The inner block ends this state before the folder is opened again below.
    core::ServerState st = open(data);
    // Armed only after the folder is open, so the write that fails is the first one the import
    // makes.
    store::SysFaults::fail(store::SysCall::write, 0, ENOSPC);
    auto r = server::import_csv(st, dir + "/in.csv", "tester", kTime);
    store::SysFaults::clear();
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().find("cannot write the change history"), std::string::npos) << r.error();
  }
  // Anything left of the failed append would make the next import refuse the server as one that
  // already holds data.
  EXPECT_EQ(journal_of(data), "");
  core::ServerState st = open(data);
  auto r = server::import_csv(st, dir + "/in.csv", "tester", kTime);
  ASSERT_TRUE(r.ok()) << r.error();
}

TEST_F(Jobs, ReadTableFile) {
  // A file that is not there counts as an empty table, which is what lets a set lack some of its
  // siblings.
  auto missing = server::read_table_file(dir + "/none.csv", TableId::Items.schema());
  ASSERT_TRUE(missing.ok());
  EXPECT_TRUE(missing->table.rows.empty());

  const std::string big = dir + "/big.csv";
  spill(big, "");
  // Sets the size to one byte over the limit without writing that much data.
  fs::resize_file(big, csv::MAX_FILE_BYTES + 1);
  auto r = server::read_table_file(big, TableId::Items.schema());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), big + " is larger than 64 MB");
}

// A name that is unset, empty or not valid UTF-8 is passed over for the next source, while spaces
// around a name are kept as they are.
TEST(ImportActor, LognameThenUserThenUnknown) {
  struct Case {
    const char* logname;
    const char* user;
    std::string actor;
  } cases[] = {
      {"ann", "bob", "ann"},
      {"", "u1", "u1"},
      {nullptr, "u1", "u1"},
      {"\xFF", "u2", "u2"},
      {nullptr, "", "unknown"},
      {nullptr, nullptr, "unknown"},
      {" spaced ", nullptr, " spaced "},
  };
  // setenv may invalidate what getenv returned, so the texts are copied before the loop;
  // afterwards these pointers only tell whether a variable was set.
  const char* saved_l = std::getenv("LOGNAME");
  const char* saved_u = std::getenv("USER");
  std::string keep_l = saved_l ? saved_l : "";
  std::string keep_u = saved_u ? saved_u : "";
  for (const Case& c : cases) {
    c.logname ? ::setenv("LOGNAME", c.logname, 1) : ::unsetenv("LOGNAME");
    c.user ? ::setenv("USER", c.user, 1) : ::unsetenv("USER");
    EXPECT_EQ(server::import_actor(), c.actor);
  }
  // A variable that was unset before is unset again, not left as an empty string, so later tests
  // find the environment unchanged.
  saved_l ? ::setenv("LOGNAME", keep_l.c_str(), 1) : ::unsetenv("LOGNAME");
  saved_u ? ::setenv("USER", keep_u.c_str(), 1) : ::unsetenv("USER");
}

}  // namespace
