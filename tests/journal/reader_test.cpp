/*
 * Tests what journal::read makes of the bytes in a journal file and what it does to that file. A
 * test writes bytes, reads them with or without permission to write, and then compares three
 * things: the entries and problem returned, the journal on disk, and the cut file beside it. An
 * unfinished end is left out of the entries and, if writing is allowed, moved into the cut file;
 * damage with more lines after it is reported and the file stays untouched. The clock is fixed so
 * that the name of the cut file is known beforehand.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "fixture.h"
#include "journal/journal.h"
#include "store/sys.h"

namespace fs = std::filesystem;

namespace {

using journal::JournalEntry;
using journal::JournalOp;
using journal_test::entry;
using journal_test::sealed;
using journal_test::slurp;
using journal_test::spit;

std::time_t fixed_now() { return 1741523696; }  // 2025-03-09T12:34:56Z
const std::string CUT = "corvane.journal.cut-20250309T123456Z";

std::string line_of(const JournalEntry& e) { return journal::format_line(e) + "\n"; }

std::string lines_of(const std::vector<JournalEntry>& es) {
  std::string s;
  for (const JournalEntry& e : es) s += line_of(e);
  return s;
}

std::vector<JournalEntry> prefix(const std::vector<JournalEntry>& es, std::size_t n) {
  return std::vector<JournalEntry>(es.begin(), es.begin() + static_cast<std::ptrdiff_t>(n));
}

// read_rw may repair the file by ending or cutting its last lines, while read_ro has to leave
// every byte alone. damaged builds the whole problem text, so a comparison checks both the line
// number and the reason.
class Reader : public journal_test::TempDir {
 protected:
  journal::Journal read_rw() { return journal::read(path, false, fixed_now); }
  journal::Journal read_ro() { return journal::read(path, true, fixed_now); }
  std::string damaged(int line, const std::string& reason) {
    return path + " is damaged at line " + std::to_string(line) + " (" + reason +
           "); it is left as it is and new changes are not recorded in it";
  }
};

const JournalEntry L1 = entry(JournalOp::Ins, "sites", 1, 1, {"HQ", "", ""}, 1, 1, true, "HQ");
const JournalEntry L2_OPEN = entry(JournalOp::Ins, "sites", 2, 1, {"B"}, 2, 2, false, "B");

// The body of a second line, seq 2, txn 2, with one field replaced.
std::string body2(std::size_t field = 99, const std::string& value = "") {
  // The positions matter to the callers: 1 is seq, 2 txn, 3 the time, 6 the operation, 8 the row,
  // 9 the version, 10 the key, 11 the commit flag and 12 the only value. The default of 99 lies
  // past the end and replaces nothing.
  std::vector<std::string> f = {
      "CV2", "2", "2", "2025-03-09T12:34:56Z", "ann", "tui", "ins", "sites", "2", "1",
      "B",   "1", "B"};
  if (field < f.size()) f[field] = value;
  std::string s;
  for (std::size_t i = 0; i < f.size(); ++i) s += (i ? "\t" : "") + f[i];
  return s;
}

// One bad line and what it stands behind. Entries of before past the committed count belong to an
// open transaction, so they are cut off together with the bad line.
struct BadLine {
  std::string name;
  std::vector<JournalEntry> before;  // good lines ahead of the bad one
  std::size_t committed;             // how many of them are committed
  std::string line;                  // without LF
  std::string reason;
};

// Used twice: as the last line each of these is an unfinished end, and with a good line after it
// the same bytes are damage with the given reason.
std::vector<BadLine> bad_lines() {
  std::vector<JournalEntry> one = {L1};
  // Changing the body after sealing leaves eight well-formed digits that no longer fit it, so the
  // line passes the check of their form and fails only at the comparison.
  std::string mismatch = sealed(body2());
  mismatch[mismatch.size() - 12] = 'C';  // a value byte, after sealing
  // Bad fields are put in before sealing, so the checksum is right and the later checks are
  // reached. The UTF-8 cases are a lead byte without its continuation, a two-byte form of a slash,
  // the surrogate U+D800 and a three-byte sequence that lacks its last byte. The row
  // 18446744073709551616 is one more than 64 bits hold, and the flag "/" is the character just
  // below "0". The last two cases have two faults each and fix the order of the checks: row before
  // seq, operation before key.
  return {
      {"bad utf-8", one, 1, sealed(body2(12, "\xc3\x28")), "not UTF-8"},
      {"overlong", one, 1, sealed(body2(12, "\xc0\xaf")), "not UTF-8"},
      {"surrogate", one, 1, sealed(body2(12, "\xed\xa0\x80")), "not UTF-8"},
      {"cut sequence", one, 1, sealed(body2(12, "\xe2\x82")), "not UTF-8"},
      {"no checksum", one, 1, body2(), "no checksum"},
      {"hash without tab", one, 1, body2() + "#00000000", "no checksum"},
      {"empty line", one, 1, "", "no checksum"},
      {"upper-case digits", one, 1, body2() + "\t#ABCDEF12", "a bad checksum"},
      {"seven digits", one, 1, body2() + "\t#0000000", "a bad checksum"},
      {"nine digits", one, 1, sealed(body2()) + "0", "a bad checksum"},
      {"cr before lf", one, 1, sealed(body2()) + "\r", "a bad checksum"},
      {"mismatch", one, 1, mismatch, "the checksum does not match"},
      {"cv2 with 11 fields", one, 1, sealed("CV2\t2\t2\tT\tann\ttui\tins\tsites\t2\t1\tB"),
       "not a journal line"},
      {"cv1 with 9 fields", one, 1, sealed("CV1\t2\t2\tT\tann\ttui\tins\tsites\tB"),
       "not a journal line"},
      {"unknown mark", one, 1, sealed(body2(0, "CV3")), "not a journal line"},
      {"row not a number", one, 1, sealed(body2(8, "x")), "'x' is not a number"},
      {"empty ver", one, 1, sealed(body2(9, "")), "'' is not a number"},
      {"negative ver", one, 1, sealed(body2(9, "-1")), "'-1' is not a number"},
      {"row too big", one, 1, sealed(body2(8, "18446744073709551616")),
       "'18446744073709551616' is not a number"},
      {"bad commit flag", one, 1, sealed(body2(11, "2")), "a bad commit flag"},
      {"empty commit flag", one, 1, sealed(body2(11, "")), "a bad commit flag"},
      {"two-digit commit flag", one, 1, sealed(body2(11, "01")), "a bad commit flag"},
      {"commit flag next to 0", one, 1, sealed(body2(11, "/")), "a bad commit flag"},
      {"seq not a number", one, 1, sealed(body2(1, "abc")), "'abc' is not a number"},
      {"txn with a space", one, 1, sealed(body2(2, " 2")), "' 2' is not a number"},
      // Forms the writer never makes, so that SINCE sends the line stored.
      {"seq with a leading zero", one, 1, sealed(body2(1, "02")), "'02' is not a number"},
      {"txn with a plus", one, 1, sealed(body2(2, "+2")), "'+2' is not a number"},
      {"row of two zeros", one, 1, sealed(body2(8, "00")), "'00' is not a number"},
      {"ver with a plus", one, 1, sealed(body2(9, "+1")), "'+1' is not a number"},
      {"raw cr in a value", one, 1, sealed(body2(12, "a\rb")), "a CR that is not escaped"},
      {"raw cr ending the key", one, 1, sealed(body2(10, "B\r")), "a CR that is not escaped"},
      {"bad escape in time", one, 1, sealed(body2(3, "a\\q")), "a bad escape"},
      {"unknown op", one, 1, sealed(body2(6, "INS")), "unknown operation 'INS'"},
      {"bad escape in key", one, 1, sealed(body2(10, "k\\")), "a bad escape"},
      {"bad escape in value", one, 1, sealed(body2(12, "\\x")), "a bad escape"},
      {"wrong seq", one, 1, sealed(body2(1, "5")), "line number 5 where 2 was expected"},
      {"txn going back", one, 1, sealed(body2(2, "0")), "transaction 0 out of order"},
      {"txn repeated", one, 1, sealed(body2(2, "1")), "transaction 1 out of order"},
      {"first txn 0",
       {},
       0,
       sealed("CV2\t1\t0\tT\tann\ttui\tins\tsites\t1\t1\tA\t1\tA"),
       "transaction 0 out of order"},
      {"txn started early",
       {L1, L2_OPEN},
       1,
       sealed("CV2\t3\t3\tT\tann\ttui\tins\tsites\t3\t1\tC\t1\tC"),
       "transaction 3 started before 2 was finished"},
      // The first check that fails names the line.
      {"row before seq", one, 1,
       sealed(body2(1, "x").replace(body2(1, "x").find("\t2\t1\tB"), 6, "\ty\t1\tB")),
       "'y' is not a number"},
      {"op before key escape", one, 1,
       sealed(body2(6, "put").replace(body2(6, "put").find("\tB\t1"), 4, "\t\\z\t1")),
       "unknown operation 'put'"},
  };
}

// The file has to shrink to its committed lines, and everything after them goes into the cut file
// byte for byte. With "txn started early" L1 stays, while the open L2_OPEN goes along with the bad
// line. The cut file may be read by its owner only.
TEST_F(Reader, BadLastLineIsAnUnfinishedEnd) {
  for (const BadLine& c : bad_lines()) {
    for (bool lf : {true, false}) {
      if (c.line.empty() && !lf) continue;  // no bytes, no line
      SCOPED_TRACE(c.name + (lf ? " with LF" : " without LF"));
      std::string good = lines_of(prefix(c.before, c.committed));
      std::string tail =
          lines_of(std::vector<JournalEntry>(
              c.before.begin() + static_cast<std::ptrdiff_t>(c.committed), c.before.end())) +
          c.line + (lf ? "\n" : "");
      spit(path, good + tail);
      journal::Journal j = read_rw();
      EXPECT_FALSE(j.problem) << *j.problem;
      EXPECT_EQ(j.entries, prefix(c.before, c.committed));
      EXPECT_EQ(slurp(path), good);
      EXPECT_EQ(others(), std::vector<std::string>{CUT});
      EXPECT_EQ(slurp(dir + "/" + CUT), tail);
      EXPECT_EQ(journal_test::mode_of(dir + "/" + CUT), 0600u);
      // Without this the next round would find the name taken and get one with a number added.
      fs::remove(dir + "/" + CUT);
    }
  }
}

TEST_F(Reader, BadLineWithMoreAfterItIsDamage) {
  for (const BadLine& c : bad_lines()) {
    SCOPED_TRACE(c.name);
    std::string bytes = lines_of(c.before) + c.line + "\n" + line_of(L1);
    spit(path, bytes);
    journal::Journal j = read_rw();
    ASSERT_TRUE(j.problem);
    EXPECT_EQ(*j.problem, damaged(static_cast<int>(c.before.size()) + 1, c.reason));
    EXPECT_EQ(slurp(path), bytes);
    EXPECT_TRUE(others().empty());
  }
}

// The limit does not count the line feed, so the first line has just the longest length allowed. A
// longer line is damage even at the very end and without a line feed, unlike the bad last lines
// above: its end is never cut off.
TEST_F(Reader, LineLongerThanTheReaderHoldsIsDamage) {
  const std::string first = line_of(L1);
  const std::size_t longest = first.size() - 1;  // the first line just fits
  const std::string longer = sealed(body2(12, std::string(longest, 'x')));
  const std::string reason = "a line longer than " + std::to_string(longest) + " bytes";
  for (const std::string& rest : {longer + "\n" + first, longer + "\n", longer}) {
    for (bool read_only : {false, true}) {
      SCOPED_TRACE(std::to_string(rest.size()) + (read_only ? " read-only" : ""));
      spit(path, first + rest);
      journal::Journal j = journal::read(path, read_only, fixed_now, longest);
      ASSERT_TRUE(j.problem);
      EXPECT_EQ(*j.problem, damaged(2, reason));
      EXPECT_EQ(slurp(path), first + rest);
      EXPECT_TRUE(others().empty());
    }
  }
  spit(path, first);
  journal::Journal j = journal::read(path, false, fixed_now, longest);
  EXPECT_FALSE(j.problem) << *j.problem;
  EXPECT_EQ(j.entries, std::vector<JournalEntry>{L1});
}

// A crash can stop a write anywhere in the last transaction.
TEST_F(Reader, TruncatedAtEveryByteOfTheLastTransaction) {
  // Three transactions of one, two and three lines, with the commit flag on the last line of each.
  // Letters of several bytes and escapes in the last one let some cuts fall inside a UTF-8
  // sequence or between a backslash and its letter.
  std::vector<JournalEntry> es = {
      entry(JournalOp::Ins, "sites", 1, 1, {"HQ"}, 1, 1, true, "HQ"),
      entry(JournalOp::Old, "sites", 1, 1, {"HQ"}, 2, 2, false, "HQ"),
      entry(JournalOp::Upd, "sites", 1, 2, {"HQ", "Köln"}, 3, 2, true, "HQ"),
      entry(JournalOp::Ins, "rooms", 1, 1, {"HQ", "A\tB", "x\\y"}, 4, 3, false, "r"),
      entry(JournalOp::Ins, "rooms", 2, 1, {"HQ", "Ünïcödé ✓"}, 5, 3, false, "s"),
      entry(JournalOp::Ins, "rooms", 3, 1, {"HQ", "C\nD"}, 6, 3, true, "t"),
  };
  std::string full = lines_of(es);
  std::size_t committed_end = lines_of(prefix(es, 3)).size();
  for (std::size_t cut = committed_end + 1; cut < full.size(); ++cut) {
    SCOPED_TRACE(cut);
    std::string bytes = full.substr(0, cut);

    spit(path, bytes);
    // The read-only pass has to come first, because the other one changes the file that both are
    // to see.
    journal::Journal ro = read_ro();
    EXPECT_FALSE(ro.problem);
    EXPECT_EQ(slurp(path), bytes);
    EXPECT_TRUE(others().empty());

    journal::Journal rw = read_rw();
    ASSERT_FALSE(rw.problem) << *rw.problem;
    if (cut == full.size() - 1) {
      // Only the last LF is missing: the transaction is whole.
      EXPECT_EQ(rw.entries, es);
      EXPECT_EQ(ro.entries, es);
      EXPECT_EQ(slurp(path), full);
      EXPECT_TRUE(others().empty());
      continue;
    }
    EXPECT_EQ(rw.entries, prefix(es, 3));
    EXPECT_EQ(ro.entries, prefix(es, 3));
    EXPECT_EQ(slurp(path), full.substr(0, committed_end));
    ASSERT_EQ(others(), std::vector<std::string>{CUT});
    EXPECT_EQ(slurp(dir + "/" + CUT), bytes.substr(committed_end));
    fs::remove(dir + "/" + CUT);
  }
}

TEST_F(Reader, MissingJournalIsEmptyAndNotCreated) {
  for (bool ro : {true, false}) {
    journal::Journal j = journal::read(path, ro, fixed_now);
    EXPECT_FALSE(j.problem);
    EXPECT_TRUE(j.entries.empty());
    EXPECT_EQ(j.path, path);
    EXPECT_FALSE(fs::exists(path));
  }
}

TEST_F(Reader, EmptyFile) {
  spit(path, "");
  journal::Journal j = read_rw();
  EXPECT_FALSE(j.problem);
  EXPECT_TRUE(j.entries.empty());
  EXPECT_EQ(slurp(path), "");
  EXPECT_TRUE(others().empty());
}

// The second line feed ends an empty line, which has no checksum. Being the last line it is cut,
// and the cut file holds just that one byte.
TEST_F(Reader, TwoLineFeedsAtTheEndLeaveAnEmptyLineToCut) {
  spit(path, line_of(L1) + "\n");
  journal::Journal j = read_rw();
  EXPECT_FALSE(j.problem);
  EXPECT_EQ(j.entries, std::vector<JournalEntry>{L1});
  EXPECT_EQ(slurp(path), line_of(L1));
  EXPECT_EQ(slurp(dir + "/" + CUT), "\n");
}

// The last line is whole and committed, so only its line feed is missing. Both ways return it, but
// only the writing one adds the line feed; without that the next line written would run into this
// one.
TEST_F(Reader, CommittedLastLineWithoutLineFeed) {
  std::string bytes = line_of(L1) + journal::format_line(entry(JournalOp::Aud, "", 0, 0, {"open"},
                                                               2, 2, true, "web"));
  spit(path, bytes);
  journal::Journal ro = read_ro();
  EXPECT_EQ(ro.entries.size(), 2u);
  EXPECT_EQ(slurp(path), bytes);
  journal::Journal rw = read_rw();
  EXPECT_FALSE(rw.problem);
  EXPECT_EQ(rw.entries, ro.entries);
  EXPECT_EQ(slurp(path), bytes + "\n");
  EXPECT_TRUE(others().empty());
}

TEST_F(Reader, ReadOnlyLeavesAnUnfinishedEnd) {
  std::string bytes = line_of(L1) + line_of(L2_OPEN);
  spit(path, bytes);
  journal::Journal j = read_ro();
  EXPECT_FALSE(j.problem);
  EXPECT_EQ(j.entries, std::vector<JournalEntry>{L1});
  EXPECT_EQ(slurp(path), bytes);
  EXPECT_TRUE(others().empty());
}

// CV1 lines have no row or version field, so both come back as 0 and has_rows is false. They are
// read more leniently than CV2 lines: "+2" and "000" pass as numbers, and a raw CR may stand in a
// value. The first line, with its numbers in plain form, must also be written out again with the
// same bytes.
TEST_F(Reader, LinesWithoutRowNumbersAndTheirLenientNumbers) {
  std::string cv1 = sealed("CV1\t1\t0\tT\tann\ttui\tupd\titems\tkey\t1\ta\tb");
  std::string padded = sealed("CV1\t+2\t000\tT\tann\ttui\tupd\tsites\tk\t1\tX\rY");
  spit(path, cv1 + "\n" + padded + "\n");
  journal::Journal j = read_rw();
  ASSERT_FALSE(j.problem) << *j.problem;
  ASSERT_EQ(j.entries.size(), 2u);
  const JournalEntry& a = j.entries[0];
  EXPECT_FALSE(a.has_rows);
  EXPECT_EQ(a.row, 0u);
  EXPECT_EQ(a.ver, 0u);
  EXPECT_EQ(a.op, JournalOp::Upd);
  EXPECT_EQ(a.table(), "items");
  EXPECT_EQ(a.key(), "key");
  EXPECT_EQ(a.fields().to_vector(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(journal::format_line(a), cv1);
  const JournalEntry& b = j.entries[1];
  EXPECT_FALSE(b.has_rows);
  EXPECT_EQ(b.seq, 2u);
  EXPECT_EQ(b.txn, 0u);  // txn 0 may repeat on CV1 lines
  EXPECT_EQ(b.fields().to_vector(), (std::vector<std::string>{"X\rY"}));
}

// The key holds a real backslash followed by the letter t and must not come back as a TAB. The
// empty value at the end has to survive as well, and an audit line keeps its free text, row 0 and
// version 0.
TEST_F(Reader, EntriesComeBackAsWritten) {
  std::vector<JournalEntry> es = {
      entry(JournalOp::Ins, "items", 3, 1, {"a\\b", "c\td", "e\nf", "g\rh", "Ω", ""}, 1, 4, false,
            "x\\ty"),
      entry(JournalOp::Aud, "free text", 0, 0, {}, 2, 4, true, "login"),
  };
  spit(path, lines_of(es));
  journal::Journal j = read_rw();
  ASSERT_FALSE(j.problem);
  EXPECT_EQ(j.entries, es);
}

TEST_F(Reader, LinesLongerThanTheReadBuffer) {
  std::vector<JournalEntry> es = {
      entry(JournalOp::Ins, "sites", 1, 1, {std::string(3 << 20, 'x'), "a\tb"}, 1, 1, true),
      entry(JournalOp::Ins, "sites", 2, 1, {std::string(5000, 'y')}, 2, 2, false),
  };
  std::string bytes = lines_of(es);
  spit(path, bytes);
  journal::Journal j = read_rw();
  ASSERT_FALSE(j.problem);
  EXPECT_EQ(j.entries, prefix(es, 1));
  EXPECT_EQ(slurp(dir + "/" + CUT), line_of(es[1]));
}

// The plain name and the numbers 2 to 19 are taken, so the cut goes to -20. The second read then
// finds all twenty names in use, reports EEXIST and leaves the journal as it was, since cutting
// without a copy would lose the end.
TEST_F(Reader, CutFileNamesCountUpToTwenty) {
  std::string bytes = line_of(L1) + line_of(L2_OPEN);
  spit(path, bytes);
  spit(dir + "/" + CUT, "earlier");
  for (int n = 2; n <= 19; ++n) spit(dir + "/" + CUT + "-" + std::to_string(n), "earlier");
  journal::Journal j = read_rw();
  ASSERT_FALSE(j.problem) << *j.problem;
  EXPECT_EQ(slurp(dir + "/" + CUT + "-20"), line_of(L2_OPEN));
  EXPECT_EQ(slurp(path), line_of(L1));

  // With all twenty taken nothing is cut.
  spit(path, bytes);
  j = read_rw();
  ASSERT_TRUE(j.problem);
  EXPECT_EQ(*j.problem,
            "cannot keep the unfinished end of " + path + ": " + store::os_error_text(EEXIST));
  EXPECT_EQ(slurp(path), bytes);
}

TEST_F(Reader, SystemFailures) {
  std::string unfinished = line_of(L1) + line_of(L2_OPEN);
  std::string no_lf = line_of(L1).substr(0, line_of(L1).size() - 1);
  // skip is the number of calls of that kind that succeed before one fails. The journal is opened
  // first, then the cut file, then the folder, so skipping three hits the opening for the cut
  // itself. The cut file is complete before the journal is shortened: if a step up to its sync
  // fails it is gone again, and if a later one fails the unfinished lines stand in both files.
  struct Case {
    std::string name;
    std::string bytes;
    store::SysCall call;
    int skip;
    std::string want;  // the problem
    std::string file;  // the journal afterwards
    bool cut_file_left;
  };
  std::string eio = store::os_error_text(EIO);
  std::vector<Case> cases = {
      {"open", unfinished, store::SysCall::open, 0,
       "cannot open " + path + ": " + store::os_error_text(EIO), unfinished, false},
      {"read", unfinished, store::SysCall::read, 0, "cannot read " + path + ": " + eio, unfinished,
       false},
      {"ending the last line", no_lf, store::SysCall::write, 0,
       "cannot end the last line of " + path + ": " + eio, no_lf, false},
      {"syncing the last line", no_lf, store::SysCall::sync, 0,
       "cannot end the last line of " + path + ": " + eio, no_lf + "\n", false},
      {"creating the cut file", unfinished, store::SysCall::open, 1,
       "cannot keep the unfinished end of " + path + ": " + eio, unfinished, false},
      {"writing the cut file", unfinished, store::SysCall::write, 0,
       "cannot keep the unfinished end of " + path + ": " + eio, unfinished, false},
      {"syncing the cut file", unfinished, store::SysCall::sync, 0,
       "cannot keep the unfinished end of " + path + ": " + eio, unfinished, false},
      // The third opening is the folder's, for its sync.
      {"opening to cut", unfinished, store::SysCall::open, 3,
       "cannot cut the unfinished end of " + path + ": " + eio, unfinished, true},
      {"cutting", unfinished, store::SysCall::ftruncate, 0,
       "cannot cut the unfinished end of " + path + ": " + eio, unfinished, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store::SysFaults::clear();
    fs::remove(dir + "/" + CUT);
    spit(path, c.bytes);
    store::SysFaults::fail(c.call, c.skip, EIO);
    journal::Journal j = read_rw();
    // Faults are set just before the read and cleared right after it, so only the read meets them.
    store::SysFaults::clear();
    ASSERT_TRUE(j.problem);
    EXPECT_EQ(*j.problem, c.want);
    EXPECT_EQ(slurp(path), c.file);
    EXPECT_EQ(fs::exists(dir + "/" + CUT), c.cut_file_left);
    if (c.cut_file_left) {
      EXPECT_EQ(slurp(dir + "/" + CUT), line_of(L2_OPEN));
    }
  }
}

// Lines of an open transaction may fill the read buffer many times over:
// the cut file still holds them all, and a commit line lets them go.
TEST_F(Reader, OpenTransactionLargerThanTheReadBuffer) {
  std::vector<JournalEntry> es = {L1};
  std::uint64_t seq = 2;
  // Only the last line of a transaction can commit it, so with commit false the whole run stays
  // open. The letter changes from line to line, which makes a lost or misplaced line visible; seq
  // runs on from one call to the next.
  auto transaction = [&](std::uint64_t txn, int lines, bool commit) {
    for (int k = 0; k < lines; ++k, ++seq) {
      es.push_back(entry(JournalOp::Ins, "sites", seq, 1, {std::string(3000, 'a' + k % 26)}, seq,
                         txn, commit && k == lines - 1));
    }
  };
  transaction(2, 700, true);  // about 2 MiB, committed
  std::size_t committed = es.size();
  transaction(3, 900, false);  // about 2.6 MiB, never committed
  std::string bytes = lines_of(es);
  spit(path, bytes);
  journal::Journal j = read_rw();
  ASSERT_FALSE(j.problem) << *j.problem;
  EXPECT_EQ(j.entries, prefix(es, committed));
  std::size_t committed_end = lines_of(prefix(es, committed)).size();
  EXPECT_EQ(slurp(path), bytes.substr(0, committed_end));
  EXPECT_EQ(slurp(dir + "/" + CUT), bytes.substr(committed_end));
}

// Lines without a backslash take a quicker way through unescaping, and
// texts are copied in steps of several bytes: texts of every length up to
// a few steps, runs of empty ones and escaped ones come back the same on
// both ways.
TEST_F(Reader, TextsOfEveryLengthComeBackOnBothWays) {
  std::vector<JournalEntry> es;
  std::uint64_t seq = 0;
  for (std::size_t len = 0; len <= 40; ++len) {
    std::string t;
    for (std::size_t k = 0; k < len; ++k) t += static_cast<char>('a' + k % 26);
    // For each of the 41 lengths there are six lines. The text is also the key, so the key gets
    // every length too, and at length 0 it adds one more empty text. The fourth and fifth sets
    // hold characters that are written with a backslash.
    std::vector<std::vector<std::string>> value_sets = {
        {t},
        {t, "", "", "", "", "", "", "", "", t},
        {"", t, "x", "", "yz"},
        {t, "a\\b"},            // the same line with an escape
        {t + "\t" + t, "", t},  // an escaped TAB
        {"Ω" + t, "✓"},
    };
    for (const auto& v : value_sets) {
      ++seq;
      es.push_back(entry(JournalOp::Ins, "items", seq, 1, v, seq, seq, true, t));
    }
  }
  spit(path, lines_of(es));
  journal::Journal j = read_rw();
  ASSERT_FALSE(j.problem) << *j.problem;
  EXPECT_EQ(j.entries, es);
}

// Times before 1970 are taken as the epoch, so -5 gives the same stamp as 0.
TEST(CutStamp, Form) {
  EXPECT_EQ(journal::cut_stamp(1741523696), "20250309T123456Z");
  EXPECT_EQ(journal::cut_stamp(0), "19700101T000000Z");
  EXPECT_EQ(journal::cut_stamp(-5), "19700101T000000Z");
}

TEST_F(Reader, ReplayOfAReadJournal) {
  std::vector<JournalEntry> es = {
      L1,
      entry(JournalOp::Old, "sites", 1, 1, {"HQ", "", ""}, 2, 2, false, "HQ"),
      entry(JournalOp::Upd, "sites", 1, 2, {"HQ", "x", ""}, 3, 2, true, "HQ"),
  };
  spit(path, lines_of(es));
  journal::Journal j = read_rw();
  ASSERT_FALSE(j.problem);
  Result<model::Model> m = journal::replay(j.entries);
  ASSERT_TRUE(m.ok()) << m.error();
  EXPECT_EQ(m->tables.list(model::ListId::Sites).rows.at(0).values,
            (std::vector<std::string>{"HQ", "x", ""}));
}

}  // namespace

namespace {

// Lines enough for several batches and for every part of a batch on its own
// thread, two to a transaction, with a tab and a backslash here and there.
std::vector<JournalEntry> many_entries(std::size_t n) {
  std::vector<JournalEntry> es;
  for (std::size_t i = 0; i < n; ++i) {
    // Entries 0 and 1 make transaction 1, entries 2 and 3 transaction 2, and the odd one of each
    // pair commits. With an odd n the last entry is therefore left open. Every 97th name, starting
    // with the first, needs escaping.
    const std::uint64_t seq = i + 1, txn = i / 2 + 1;
    const std::string name = "site " + std::to_string(i) + (i % 97 == 0 ? "\tx\\y" : "");
    es.push_back(
        entry(JournalOp::Ins, "sites", seq, 1, {name, "", ""}, seq, txn, i % 2 == 1, name));
  }
  return es;
}

}  // namespace

// Parsed side by side or line by line, a journal reads the same: the same
// entries, the same damage at the same line, the same cut file.
TEST_F(Reader, ThreadsChangeNothing) {
  const std::vector<JournalEntry> es = many_entries(200001);  // the last transaction open
  const std::string full = lines_of(es);
  std::vector<std::string> lines;
  for (const JournalEntry& e : es) lines.push_back(line_of(e));
  auto joined = [&](std::size_t at, const std::string& instead) {
    std::string s;
    for (std::size_t i = 0; i < lines.size(); ++i) s += i == at ? instead : lines[i];
    return s;
  };
  // The last byte is the line feed, so the one before it is the final checksum digit. Swapping it
  // for another valid digit keeps the form right, and the line fails because the sum does not
  // match.
  std::string bad_sum = lines[123456];
  bad_sum[bad_sum.size() - 2] = bad_sum[bad_sum.size() - 2] == '0' ? '1' : '0';
  const std::vector<std::string> files = {
      full,
      joined(123456, bad_sum),                // damage in the middle
      joined(150000, line_of(es[150001])),    // a line number out of order
      joined(lines.size() - 1, "CV2\ttorn"),  // a torn last line
      joined(77777, "not a journal line\n"),
  };
  for (std::size_t f = 0; f < files.size(); ++f) {
    for (bool read_only : {true, false}) {
      SCOPED_TRACE("file " + std::to_string(f) + (read_only ? " read-only" : ""));
      std::vector<journal::Journal> got;
      std::vector<std::string> after, cut;
      // The file is written anew for each thread count, because a writing read may have cut it.
      // Cut files are removed for the same reason, so that each run starts from an equal folder.
      // The results are then measured against those of one thread.
      for (unsigned threads : {1u, 4u, 8u}) {
        spit(path, files[f]);
        got.push_back(journal::read(path, read_only, fixed_now, journal::line::LONGEST, threads));
        after.push_back(slurp(path));
        const std::vector<std::string> o = others();
        cut.push_back(o.empty() ? "" : slurp(dir + "/" + o.front()));
        for (const std::string& name : o) fs::remove(dir + "/" + name);
      }
      for (std::size_t k = 1; k < got.size(); ++k) {
        EXPECT_EQ(got[k].problem, got[0].problem);
        EXPECT_TRUE(got[k].entries == got[0].entries);
        EXPECT_EQ(after[k], after[0]);
        EXPECT_EQ(cut[k], cut[0]);
      }
      // Agreement alone would also hold if every thread count were wrong in the same way, so the
      // first file is checked against the entries themselves: 200000 are committed and the open
      // last one is left out.
      if (f == 0) {
        EXPECT_FALSE(got[0].problem);
        EXPECT_TRUE(got[0].entries == prefix(es, es.size() - 1));
      }
    }
  }
}
