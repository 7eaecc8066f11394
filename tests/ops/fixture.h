// Small inventories for the ops tests: rows built from the few fields a case
// is about, and whole-table comparisons that show which rows changed.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "model/field_index.h"
#include "model/model.h"
#include "model/schema.h"
#include "support/inventory.h"
#include "text/text.h"

namespace model {
// Rows print as their number and values when a comparison fails.
inline void PrintTo(const Row& r, std::ostream* os) {
  *os << "#" << r.row << " [";
  for (std::size_t i = 0; i < r.values.size(); ++i) *os << (i ? "|" : "") << r.values[i];
  *os << "]";
}
}  // namespace model

namespace ops_test {

using namespace model::fields;

using namespace test_support::tables;
using test_support::Conn;
using test_support::Item;
using test_support::item_values;
using test_support::Port;
using test_support::Supply;

class Inv : public test_support::Inventory {
 public:
  std::uint64_t location(std::string site, std::string room, std::string name,
                         std::string kind = "Rack") {
    return list(model::ListId::Locations,
                {std::move(site), std::move(room), std::move(name), "", "", std::move(kind)});
  }
};

// One value that a case expects to have been rewritten.
struct Edit {
  model::TableId table;
  std::uint64_t row = 0;
  std::size_t field = 0;
  std::string value;
};

inline model::Row* row_of(model::TableSet& t, model::TableId table, std::uint64_t n) {
  for (model::Row& r : t.table_of(table).rows) {
    if (r.row == n) return &r;
  }
  return nullptr;
}

// Every data table of got equal to want, row for row; a difference names
// the table so that a failing case shows where the cascade went wrong.
inline void expect_same_tables(const model::TableSet& got, const model::TableSet& want) {
  for (model::TableId id : model::TABLE_ORDER) {
    const model::Table& g = got.table_of(id);
    const model::Table& w = want.table_of(id);
    EXPECT_EQ(g.rows, w.rows) << "table " << id.code();
    EXPECT_EQ(g.next_row, w.next_row) << "table " << id.code();
  }
}

inline model::TableSet with_edits(model::TableSet t, const std::vector<Edit>& edits) {
  for (const Edit& e : edits) {
    model::Row* r = row_of(t, e.table, e.row);
    if (!r) {
      ADD_FAILURE() << "no row " << e.row << " in " << e.table.code();
      continue;
    }
    r->values.at(e.field) = e.value;
  }
  return t;
}

inline text::Date day() { return text::Date{2026, 3, 9}; }

}  // namespace ops_test
