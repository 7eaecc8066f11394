/*
 * Feeds raw bytes to csv::read_table and compares the rows, extra columns, notes or error that
 * come back. Text goes in mainly through read_ok, which expects a table, or read_error, which
 * expects a CsvError; a wrong outcome is recorded as a test failure and the test goes on. Short
 * inputs pin down single rules of splitting, header matching, decoding and cleaning. Two tests
 * build a large text and hold it against its records read one by one, or against a count of its
 * line breaks.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <variant>
#include <vector>

#include "csv/csv.h"
#include "model/field_index.h"
#include "model/schema.h"

namespace {

using model::TableId;
namespace site = model::fields::sites;

const model::TableSchema& items() { return TableId::Items.schema(); }
const model::TableSchema& sites() { return TableId::list(model::ListId::Sites).schema(); }

// Looks a field up by key, so tests on Items do not depend on its column order. An unknown key
// records a failure and yields 0, so the caller still has an index to go on with.
std::size_t field(const model::TableSchema& s, std::string_view key) {
  for (std::size_t i = 0; i < s.fields.size(); ++i) {
    if (s.fields[i].key == key) return i;
  }
  ADD_FAILURE() << "no field " << key;
  return 0;
}

// On an error its text goes into the test log and an empty table of the same schema is returned,
// which has no rows to index.
csv::CsvTable read_ok(const model::TableSchema& s, std::string_view bytes) {
  auto r = csv::read_table(s, bytes);
  if (auto* e = std::get_if<csv::CsvError>(&r)) {
    ADD_FAILURE() << e->fmt();
    return csv::CsvTable(s);
  }
  return std::move(std::get<csv::CsvTable>(r));
}

csv::CsvError read_error(const model::TableSchema& s, std::string_view bytes) {
  auto r = csv::read_table(s, bytes);
  if (auto* e = std::get_if<csv::CsvError>(&r)) return *e;
  ADD_FAILURE() << "read succeeded";
  return {};
}

// The Sites values (Name, Address, Notes) of every row.
std::vector<std::vector<std::string>> values(const csv::CsvTable& t) {
  std::vector<std::vector<std::string>> out;
  for (const model::Row& r : t.table.rows) out.push_back(r.values);
  return out;
}

// Records of every kind that splitting tells apart, numbered in turn:
// enough of them make a text that is read in parts.
std::vector<std::string> varied_records(std::size_t count) {
  // No kind has more than three cells, so none trips the check on extra values, and each closes
  // the quotes it opens, so the records can be joined without one running into the next.
  static const char* const kKinds[] = {
      "Site #,Street #,plain\n",
      "\"Site #\",\"two\nlines, \"\"quoted\"\"\",x\r\n",
      "Site #,a\"b,\"c\r\nd\"\n",
      ",,\n",
      "\n",
      "\"Site #\" tail,\"say \"\"hi\"\"\",\n",
      "  Site #  ,'=guarded,\"\"\n",
  };
  std::vector<std::string> out;
  // Record i takes kind i % 7: record 8 is the one with a line break in quotes, and its first
  // value is "Site 8".
  for (std::size_t i = 0; i < count; ++i) {
    std::string r = kKinds[i % std::size(kKinds)];
    // The loop ends because the digits put in contain no #.
    for (std::size_t at; (at = r.find('#')) != std::string::npos;) {
      r.replace(at, 1, std::to_string(i));
    }
    out.push_back(std::move(r));
  }
  return out;
}

const char kSitesHeader[] = "Name,Address,Notes\n";

std::string joined(const std::vector<std::string>& records) {
  std::string text = kSitesHeader;
  for (const std::string& r : records) text += r;
  return text;
}

TEST(CsvRead, LargeTextReadsAsItsRecordsOneByOne) {
  const std::vector<std::string> records = varied_records(60000);
  const std::string text = joined(records);
  // Stops the test if the records ever become so short that the text might no longer be read in
  // parts.
  ASSERT_GT(text.size(), 1u << 20);
  // The expected rows come from reading each record as a small file under its own header. A blank
  // record adds nothing here, so it must add nothing to the large read either.
  std::vector<std::vector<std::string>> one_by_one;
  for (const std::string& r : records) {
    for (auto& v : values(read_ok(sites(), kSitesHeader + r))) one_by_one.push_back(v);
  }
  EXPECT_EQ(values(read_ok(sites(), text)), one_by_one);
  // No header on the first line: the columns are not known before the rest.
  EXPECT_EQ(values(read_ok(sites(), "\n" + text)), one_by_one);
}

TEST(CsvRead, LargeTextNamesTheLineOfItsFirstProblem) {
  const std::string too_many = "this row has more values than the header row has columns";
  const std::string unclosed =
      "a quoted value is never closed (a \" was opened and has no matching \")";
  struct Problem {
    std::size_t before;  // the record it is put in front of
    std::string record;
  };
  // In the last case the second problem is the one reported: a quote left open at the end wins
  // over a row with too many values near the start.
  struct Case {
    std::vector<Problem> problems;
    std::size_t reported;  // which of them
    std::string message;
  } cases[] = {
      {{{3, "a,b,c,d\n"}}, 0, too_many},
      {{{31000, "a,b,c,d\n"}}, 0, too_many},
      {{{59990, "a,b,c,d\n"}}, 0, too_many},
      {{{20000, "a,b,c,d\n"}, {40000, "a,b,c,d\n"}}, 0, too_many},
      // Any later quote would close it: only the last record is left open.
      {{{60000, "\"open,x\n"}}, 0, unclosed},
      {{{100, "a,b,c,d\n"}, {60000, "\"open,x\n"}}, 1, unclosed},
  };
  for (const Case& c : cases) {
    std::vector<std::string> records = varied_records(60000);
    // Goes from the last problem to the first, because an insertion moves all later records and
    // would shift positions still to be used.
    for (auto p = c.problems.rbegin(); p != c.problems.rend(); ++p) {
      records.insert(records.begin() + static_cast<std::ptrdiff_t>(p->before), p->record);
    }
    // Each problem put in earlier pushes the reported one down by one: with problems at 100 and
    // 60000, the second ends up at index 60001.
    std::size_t at = c.problems[c.reported].before;
    for (std::size_t k = 0; k < c.reported; ++k) ++at;
    std::size_t line = 2;
    for (std::size_t i = 0; i < at; ++i) {
      line += static_cast<std::size_t>(std::count(records[i].begin(), records[i].end(), '\n'));
    }
    EXPECT_EQ(read_error(sites(), joined(records)).fmt(),
              "line " + std::to_string(line) + ": " + c.message)
        << "problem before record " << c.problems[c.reported].before;
  }
}

TEST(CsvRead, SizeLimitIsExactly64MiB) {
  // Two records without a header: a short one and a single cell that fills the rest. Exactly
  // MAX_FILE_BYTES is accepted and one byte more is refused.
  std::string fits(csv::MAX_FILE_BYTES, 'a');
  fits[0] = 'x';
  fits[1] = '\n';
  auto ok = csv::read_table(sites(), fits);
  EXPECT_TRUE(std::holds_alternative<csv::CsvTable>(ok));
  fits.push_back('a');
  csv::CsvError e = read_error(sites(), fits);
  EXPECT_EQ(e.fmt(), "the file is larger than 64 MB");
}

TEST(CsvRead, RefusesNulBytes) {
  // The length is given because a string made from the literal alone would end at the NUL: five
  // bytes of header line and five of record.
  csv::CsvError e = read_error(sites(), std::string("Name\nab\0c\n", 10));
  EXPECT_EQ(e.fmt(), "the file contains NUL bytes: it is not a text file");
  EXPECT_FALSE(e.line);
}

TEST(CsvRead, LineEndsOfEveryKind) {
  // No header: three records, CR LF, a lone CR and no end at all.
  csv::CsvTable t = read_ok(sites(), "a,b\r\nc,d\re,f");
  EXPECT_FALSE(t.header);
  // Each record has two cells for three fields; the missing one becomes an empty string, so a row
  // has a value for every field.
  EXPECT_EQ(values(t), (std::vector<std::vector<std::string>>{
                           {"a", "b", ""}, {"c", "d", ""}, {"e", "f", ""}}));
}

TEST(CsvRead, QuotedValues) {
  // A quote is special only at the start of a cell. In abc"def it is data; in "ab"cd the closing
  // quote ends the quoted part and the rest is appended as plain text, where a further quote is
  // data again.
  struct Case {
    std::string cell;
    std::string value;
  } cases[] = {
      {"\"say \"\"hi\"\"\"", "say \"hi\""},
      {"abc\"def", "abc\"def"},
      {"\"ab\"cd", "abcd"},
      {"\"ab\"c\"d", "abc\"d"},
      {"\"a,b;c\"", "a,b;c"},
      {"\"\"", ""},
  };
  for (const Case& c : cases) {
    // The x in Notes keeps the row when the tested cell is empty, as a row with nothing in it
    // would be dropped.
    csv::CsvTable t = read_ok(sites(), "Name,Notes\n" + c.cell + ",x\n");
    ASSERT_EQ(t.table.rows.size(), 1u) << c.cell;
    EXPECT_EQ(t.table.rows[0].values[site::NAME], c.value) << c.cell;
  }
}

TEST(CsvRead, LineBreakInsideAQuoteCountsAsALine) {
  // The value keeps one LF before clean_value makes it a space; the third
  // record starts on line 4 and its extra value is reported there.
  csv::CsvTable t = read_ok(sites(), "Name,Notes\n\"two\r\nlines\",x\n");
  ASSERT_EQ(t.table.rows.size(), 1u);
  EXPECT_EQ(t.table.rows[0].values[site::NAME], "two lines");
  csv::CsvError e = read_error(sites(), "Name,Notes\n\"two\r\nlines\",x\nb,c,d\n");
  EXPECT_EQ(e.fmt(), "line 4: this row has more values than the header row has columns");
}

TEST(CsvRead, UnclosedQuoteNamesTheLineItOpenedOn) {
  // The open quote swallows the e,f line and runs to the end of the text, but the line reported is
  // the one where it began.
  csv::CsvError e = read_error(sites(), "Name,Notes\na,b\n\"c,d\ne,f\n");
  EXPECT_EQ(e.fmt(),
            "line 3: a quoted value is never closed (a \" was opened and has no matching \")");
}

TEST(CsvRead, EmptyCellsBeyondTheHeaderAreIgnored) {
  // The third and fourth cells pass because they are empty; with a value in them the row would be
  // an error. Notes goes to the third field, and Address, which has no column, is left empty.
  csv::CsvTable t = read_ok(sites(), "Name,Notes\na,b,,\n");
  ASSERT_EQ(t.table.rows.size(), 1u);
  EXPECT_EQ(t.table.rows[0].values, (std::vector<std::string>{"a", "", "b"}));
}

// Names are compared without case, spaces or punctuation. Letters outside ASCII are lower-cased
// too, and a name of punctuation alone gives an empty key.
TEST(CsvRead, HeaderKeys) {
  EXPECT_EQ(csv::header_key("ASSET TAG"), "assettag");
  EXPECT_EQ(csv::header_key("asset-tag"), "assettag");
  EXPECT_EQ(csv::header_key("Position (U)"), "positionu");
  EXPECT_EQ(csv::header_key("ÉTAT"), "état");
  EXPECT_EQ(csv::header_key("--"), "");
}

TEST(CsvRead, HeaderDetection) {
  struct Case {
    std::string first;
    bool header;
  } cases[] = {
      {"ASSET TAG,Serial", true},     // two cells map
      {"Notes", true},                // the only cell maps
      {"asset-tag,whatever", false},  // one maps, neither names a column
      {"x,Asset Tag", true},          // a label names a column
      {"serial,x", false},            // an alias at its own field's position
      {"x,serial", true},             // an alias elsewhere names a column
      {"SN1,T1", false},
  };
  for (const Case& c : cases) {
    csv::CsvTable t = read_ok(items(), c.first + "\nv1\n");
    EXPECT_EQ(t.header, c.header) << c.first;
    // A first line that is not taken as a header is itself a row of data, so the same two lines
    // give one row or two.
    EXPECT_EQ(t.table.rows.size(), c.header ? 1u : 2u) << c.first;
  }
}

TEST(CsvRead, ColumnsInAnyOrderAndAliasesAndExtras) {
  const model::TableSchema& s = items();
  csv::CsvTable t = read_ok(s, "tag,Hostname,S/N,mystery,Asset Tag,,sn\nT1,h1,SN1,m,dup,e,x\n");
  ASSERT_EQ(t.table.rows.size(), 1u);
  const model::Row& r = t.table.rows[0];
  EXPECT_EQ(r.values[field(s, "tag")], "T1");
  EXPECT_EQ(r.values[field(s, "hostname")], "h1");
  EXPECT_EQ(r.values[field(s, "serial")], "SN1");
  // The second claim on a field, an unknown name and an empty name are kept
  // as extra columns.
  EXPECT_EQ(t.table.extra_columns, (std::vector<std::string>{"mystery", "Asset Tag", "", "sn"}));
  // Values in extra run in the order of extra_columns, so "dup" belongs to Asset Tag, which came
  // after tag had claimed the field, and does not overwrite T1.
  EXPECT_EQ(r.extra, (std::vector<std::string>{"m", "dup", "e", "x"}));
  // Tells a field that has a column in the file from one that has none, which the empty values
  // alone could not show.
  EXPECT_TRUE(t.present[field(s, "tag")]);
  EXPECT_FALSE(t.present[field(s, "notes")]);
}

TEST(CsvRead, WithoutHeaderEveryFieldIsPresentInOrder) {
  csv::CsvTable t = read_ok(sites(), "Main Street 1,Here,note\n");
  EXPECT_FALSE(t.header);
  EXPECT_EQ(t.present, std::vector<bool>(3, true));
  EXPECT_TRUE(t.table.extra_columns.empty());
}

TEST(CsvRead, ByteOrderMarkAndWindows1252) {
  csv::CsvTable bom = read_ok(sites(), "\xEF\xBB\xBFName,Notes\nCaf\xC3\xA9,x\n");
  ASSERT_TRUE(bom.header);
  EXPECT_EQ(bom.table.rows[0].values[site::NAME], "Café");
  EXPECT_TRUE(bom.notes.empty());

  // é and the euro sign in Windows-1252, next to valid UTF-8 that stays.
  csv::CsvTable t = read_ok(sites(), "Name,Notes\nCaf\xE9,\x80 5 \xC3\xA9\n\x81,x\n");
  // Only bytes that are not valid UTF-8 are converted: E9 becomes é, while the pair C3 A9 on the
  // same line stays one é. Three bytes are converted, yet the note is given once.
  ASSERT_EQ(t.table.rows.size(), 2u);
  EXPECT_EQ(t.table.rows[0].values[site::NAME], "Café");
  EXPECT_EQ(t.table.rows[0].values[site::NOTES], "€ 5 é");
  // 0x81 has no character: it is the C1 control, which cleaning makes a
  // space and then trims.
  EXPECT_EQ(t.table.rows[1].values[site::NAME], "");
  EXPECT_EQ(t.notes, (std::vector<std::string>{"Part of the file was not UTF-8 and was read as "
                                               "Windows-1252; it will be saved as UTF-8"}));
}

TEST(CsvRead, BlankFileGivesNoRowsAndNoNotes) {
  // A0 alone is not UTF-8 and reads as a no-break space, which counts as blank. With no rows left,
  // the Windows-1252 note is not given.
  csv::CsvTable t = read_ok(sites(), " , \n\xA0\n\n");
  EXPECT_TRUE(t.table.rows.empty());
  EXPECT_TRUE(t.notes.empty());
  EXPECT_FALSE(t.header);
}

TEST(CsvRead, CellsAreCleanedAndUnguarded) {
  // The zero width space (E2 80 8B) is dropped, the tab becomes a space and the ends are trimmed,
  // even inside quotes.
  csv::CsvTable t = read_ok(sites(), "Name,Notes\n\"  \xE2\x80\x8Bx\ty  \",'=SUM(A1)\n''x,'\n");
  ASSERT_EQ(t.table.rows.size(), 2u);
  EXPECT_EQ(t.table.rows[0].values[site::NAME], "x y");
  EXPECT_EQ(t.table.rows[0].values[site::NOTES], "=SUM(A1)");
  EXPECT_EQ(t.table.rows[1].values[site::NAME], "''x");
  EXPECT_EQ(t.table.rows[1].values[site::NOTES], "'");
}

TEST(CsvRead, UndoFormulaGuard) {
  // One leading ' is removed, and only if a formula follows: ''=1+1 becomes '=1+1, so a value that
  // itself began with ' comes back intact. '-12.5 stays as it is because -12.5 is a number, while
  // -x is not.
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"'=1+1", "=1+1"}, {"''=1+1", "'=1+1"}, {"'-x", "-x"},       {"'-12.5", "'-12.5"},
      {"''x", "''x"},    {"'", "'"},          {"'@home", "@home"}, {"plain", "plain"},
  };
  for (const Case& c : cases) EXPECT_EQ(csv::undo_formula_guard(c.in), c.out) << c.in;
}

TEST(CsvRead, DatesInOtherFormsAreRewritten) {
  const model::TableSchema& s = items();
  // Forms with the year first are rewritten, with month and day padded to two digits. 09.03.2025
  // stays, since it could mean 9 March or 3 September.
  csv::CsvTable t =
      read_ok(s, "Asset Tag,Purchase Date\na,2025/03/09\nb,2025.3.9\nc,09.03.2025\nd,TODAY\ne,\n");
  ASSERT_EQ(t.table.rows.size(), 5u);
  const std::size_t date = field(s, "date");
  std::vector<std::string> got;
  for (const model::Row& r : t.table.rows) got.push_back(r.values[date]);
  EXPECT_EQ(got, (std::vector<std::string>{"2025-03-09", "2025-03-09", "09.03.2025", "TODAY", ""}));
}

TEST(CsvRead, RowsWithNothingInThemAreDropped) {
  // The last record has a value only in Other, a column outside the schema, and that is enough to
  // keep the row.
  csv::CsvTable t = read_ok(sites(), "Name,Notes,Other\n,,\na,,\n,,x\n");
  ASSERT_EQ(t.table.rows.size(), 2u);
  EXPECT_EQ(t.table.rows[1].extra, (std::vector<std::string>{"x"}));
}

TEST(CsvRead, OldLocationColumnIsCarriedIntoNotes) {
  const model::TableSchema& s = items();
  // Without a Hostname column, Location is moved into Notes: after a semicolon if Notes has text,
  // alone if it has none. The empty one of T3 adds nothing and is not counted, hence 2 locations.
  csv::CsvTable t =
      read_ok(s, "Asset Tag,Notes,Location\nT1,old note,Shelf 3\nT2,,Desk 1\nT3,x,\n");
  ASSERT_EQ(t.table.rows.size(), 3u);
  const std::size_t notes = field(s, "notes");
  EXPECT_EQ(t.table.rows[0].values[notes], "old note; Location: Shelf 3");
  EXPECT_EQ(t.table.rows[1].values[notes], "Location: Desk 1");
  EXPECT_EQ(t.table.rows[2].values[notes], "x");
  EXPECT_EQ(t.table.rows[0].values[field(s, "location")], "");
  EXPECT_TRUE(t.table.extra_columns.empty());
  EXPECT_TRUE(t.present[notes]);
  EXPECT_EQ(t.notes, (std::vector<std::string>{
                         "the file has a Location column, which Hostname replaced in 0.1.13a: 2 "
                         "locations are kept in Notes as \"Location: ...\""}));

  // With a Hostname column, Location is the rack field.
  csv::CsvTable now = read_ok(s, "Asset Tag,Hostname,Location\nT1,h,R1\n");
  EXPECT_EQ(now.table.rows[0].values[field(s, "location")], "R1");
  EXPECT_TRUE(now.notes.empty());
}

TEST(CsvRead, OneCarriedLocationIsCountedInTheSingular) {
  csv::CsvTable t = read_ok(items(), "Asset Tag,Location\nT1,Shelf 3\n");
  ASSERT_EQ(t.notes.size(), 1u);
  EXPECT_NE(t.notes[0].find(": 1 location is kept"), std::string::npos) << t.notes[0];
}

TEST(CsvRead, AsASpreadsheetWritesIt) {
  // CR LF ends, every header quoted, a trailing empty line, a BOM.
  const model::TableSchema& s = items();
  // The byte order mark stands before a quoted cell. If it counted as part of the cell, the quote
  // would no longer be at the start and would be kept as data.
  csv::CsvTable t = read_ok(s,
                            "\xEF\xBB\xBF\"Asset Tag\",\"Serial Number\",\"Notes\"\r\n"
                            "\"T1\",\"SN1\",\"a, b\"\r\n"
                            "T2,SN2,\r\n"
                            "\r\n");
  EXPECT_TRUE(t.header);
  ASSERT_EQ(t.table.rows.size(), 2u);
  EXPECT_EQ(t.table.rows[0].values[field(s, "notes")], "a, b");
  EXPECT_EQ(t.table.rows[1].values[field(s, "serial")], "SN2");
  EXPECT_TRUE(t.table.extra_columns.empty());
}

}  // namespace
