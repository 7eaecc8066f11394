/*
 * Checks the CSV writer from single fields up to tables of tens of thousands of rows, and checks
 * its text against the reader. Small cases spell out the expected bytes; large ones take their
 * rows from many_sites and compare the rendered text with a row-by-row build, with what read_table
 * returns and with the verdict of reads_back_as. Every table uses the Sites schema, whose header
 * is Name, Address, Notes, followed by the extra columns.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "csv/csv.h"
#include "model/model.h"

namespace {

using model::TableId;

const model::TableSchema& sites() { return TableId::list(model::ListId::Sites).schema(); }

std::string field_text(std::string_view v) {
  std::string out;
  csv::write_field(out, v);
  return out;
}

// The first character decides, so a=b passes. A leading minus is let through when only digits and
// dots follow: -12.5 and also -1.2.3 stay bare, while -, -x and -1e5 are guarded.
TEST(CsvWrite, NeedsFormulaGuard) {
  struct Case {
    std::string text;
    bool guard;
  } cases[] = {
      {"", false},    {"=1+1", true}, {"+1", true},   {"@home", true},  {"\tx", true},
      {"\rx", true},  {"-", true},    {"-x", true},   {"-12.5", false}, {"-1.2.3", false},
      {"-1e5", true}, {"\nx", false}, {"'=x", false}, {"a=b", false},
  };
  for (const Case& c : cases) EXPECT_EQ(csv::needs_formula_guard(c.text), c.guard) << c.text;
}

// Quotes are needed for a comma, semicolon, quote, tab, LF or CR, and for a space at either end;
// the inner space of "Position (U)" needs none.
TEST(CsvWrite, WriteField) {
  struct Case {
    std::string value;
    std::string written;
  } cases[] = {
      {"", ""},
      {"plain", "plain"},
      {"a,b", "\"a,b\""},
      {"a;b", "\"a;b\""},
      {" lead", "\" lead\""},
      {"trail ", "\"trail \""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"tab\there", "\"tab\there\""},
      {"two\nlines", "\"two\nlines\""},
      {"cr\r", "\"cr\r\""},
      {"Position (U)", "Position (U)"},
  };
  for (const Case& c : cases) EXPECT_EQ(field_text(c.value), c.written) << c.value;
}

TEST(CsvWrite, EmptyTableIsTheHeaderLine) {
  model::Table t(sites());
  EXPECT_EQ(csv::render_table(t), "Name,Address,Notes\n");
}

TEST(CsvWrite, GuardedValuesAndExtraColumnsReadBack) {
  model::Table t(sites());
  t.extra_columns = {"=risky", "plain"};
  std::vector<std::string> extra = {"'=1+1", "-x"};
  ASSERT_TRUE(t.add_row({"=1+1", "a,b", "-12.5"}, &extra).ok());
  ASSERT_TRUE(t.add_row({"@home", "say \"hi\"", "''x"}).ok());
  const std::string text = csv::render_table(t);
  // The guard is one apostrophe in front, for headers too. A value that already looks guarded gets
  // a second one, '=1+1 becoming ''=1+1, so that reading can take one off; ''x stays as it is
  // because x needs no guard. The second row gave no extra values, hence its two empty cells.
  EXPECT_EQ(text,
            "Name,Address,Notes,'=risky,plain\n"
            "'=1+1,\"a,b\",-12.5,''=1+1,'-x\n"
            "'@home,\"say \"\"hi\"\"\",''x,,\n");
  auto back = csv::read_table(sites(), text);
  auto* read = std::get_if<csv::CsvTable>(&back);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->table.extra_columns, t.extra_columns);
  ASSERT_EQ(read->table.rows.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(read->table.rows[i].values, t.rows[i].values);
    EXPECT_EQ(read->table.rows[i].extra, t.rows[i].extra);
  }
}

// Sites with values that need quoting or guarding, and an extra column;
// with `odd` set, that row's address differs.
model::Table many_sites(std::size_t rows, std::optional<std::size_t> odd = std::nullopt) {
  model::Table t(sites());
  t.extra_columns = {"Floor"};
  const std::vector<std::string> kinds = {"plain", "a,b", "'=x", "say \"hi\"", "a;b", "=1+1",
                                          "-x",    "''x", ""};
  for (std::size_t i = 0; i < rows; ++i) {
    std::vector<std::string> extra = {kinds[(i + 3) % kinds.size()]};
    // An empty optional equals no index, so without odd every address comes from kinds;
    // "elsewhere" is not among them, so the odd row really differs.
    std::string address = i == odd ? "elsewhere" : kinds[i % kinds.size()];
    // Notes move on once per nine rows while addresses change every row, so 81 rows go through
    // every pair of kinds: row 10 has a,b in both.
    EXPECT_TRUE(t.add_row({"Site " + std::to_string(i), std::move(address),
                           kinds[(i / kinds.size()) % kinds.size()]},
                          &extra)
                    .ok());
  }
  return t;
}

// A table of many rows is written in parts: the text is each row's line in
// turn, and it reads back the same rows.
TEST(CsvWrite, LargeTableIsEveryRowsLineAndReadsBack) {
  const model::Table t = many_sites(40000);
  const std::string header = "Name,Address,Notes,Floor\n";
  std::string one_by_one = header;
  for (const model::Row& r : t.rows) {
    model::Table one(sites());
    // The one-row table needs the same extra columns, or its header would have another length and
    // the substr below would cut in the wrong place.
    one.extra_columns = t.extra_columns;
    ASSERT_TRUE(one.add_row(r.values, &r.extra).ok());
    one_by_one += csv::render_table(one).substr(header.size());
  }
  const std::string text = csv::render_table(t);
  EXPECT_EQ(text, one_by_one);
  auto back = csv::read_table(sites(), text);
  auto* read = std::get_if<csv::CsvTable>(&back);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->table.extra_columns, t.extra_columns);
  ASSERT_EQ(read->table.rows.size(), t.rows.size());
  for (std::size_t i = 0; i < t.rows.size(); ++i) {
    ASSERT_EQ(read->table.rows[i].values, t.rows[i].values) << i;
    ASSERT_EQ(read->table.rows[i].extra, t.rows[i].extra) << i;
  }
}

TEST(CsvWrite, ReadsBackAsTellsAnyDifference) {
  const model::Table t = many_sites(40000);
  const std::string text = csv::render_table(t);
  model::Table other_columns = many_sites(40000);
  other_columns.extra_columns = {"Level"};
  struct Case {
    std::string name;
    std::string text;
    bool same;
  } cases[] = {
      {"its own text", text, true},
      {"a row differs in the first part", csv::render_table(many_sites(40000, 2)), false},
      {"a row differs in a later part", csv::render_table(many_sites(40000, 29000)), false},
      {"a row less", csv::render_table(many_sites(39999)), false},
      {"a row more", csv::render_table(many_sites(40001)), false},
      {"another extra column", csv::render_table(other_columns), false},
      {"a quote left open", text + "\"x\n", false},
  };
  for (const Case& c : cases) EXPECT_EQ(csv::reads_back_as(t, c.text), c.same) << c.name;
  const model::Table few = many_sites(3);
  EXPECT_TRUE(csv::reads_back_as(few, csv::render_table(few)));
  EXPECT_FALSE(csv::reads_back_as(few, csv::render_table(many_sites(3, 1))));
}

}  // namespace
