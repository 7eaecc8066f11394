// Small inventories for the row-rule tests, and a check that runs every
// rule both by scanning the tables and through the indexes, which must agree.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "model/field_index.h"
#include "model/indexes.h"
#include "model/model.h"
#include "model/validate.h"
#include "text/text.h"

namespace model {
// Stands in the namespace of FieldError because GoogleTest finds PrintTo through the argument's
// type; elsewhere failures would print raw bytes.
inline void PrintTo(const FieldError& e, std::ostream* os) {
  *os << "field " << e.field << ": " << e.message;
}
}  // namespace model

namespace model::testing {

using namespace fields;

// A fixed day, so that rules that depend on the date give the same result whenever the tests run.
inline const text::Date TODAY{2026, 3, 7};

using Fields = std::vector<std::pair<std::string_view, std::string_view>>;

// A row of the table with the fields named by key; the rest empty.
inline std::vector<std::string> vals(TableId t, const Fields& fields) {
  // Values are placed by schema position whatever the order of the keys. An unknown key fails the
  // test and is dropped; a key given twice keeps its later value.
  const auto schema = t.schema().fields;
  std::vector<std::string> v(schema.size());
  for (const auto& [key, value] : fields) {
    bool found = false;
    for (std::size_t i = 0; i < schema.size(); ++i) {
      if (schema[i].key == key) {
        v[i] = std::string(value);
        found = true;
      }
    }
    EXPECT_TRUE(found) << "no field " << key;
  }
  return v;
}

inline std::size_t field(TableId t, std::string_view key) {
  const auto schema = t.schema().fields;
  for (std::size_t i = 0; i < schema.size(); ++i) {
    if (schema[i].key == key) return i;
  }
  // The test has already failed here; 0 only lets the caller go on.
  ADD_FAILURE() << "no field " << key;
  return 0;
}

inline const TableId SITES = TableId::list(ListId::Sites);
inline const TableId ROOMS = TableId::list(ListId::Rooms);
inline const TableId LOCATIONS = TableId::list(ListId::Locations);
inline const TableId MODELS = TableId::list(ListId::Models);
inline const TableId FLOORS = TableId::list(ListId::Floors);
inline const TableId PORT_TYPES = TableId::list(ListId::PortTypes);
inline const TableId ITEMS = TableId::Items;
inline const TableId CONNECTIONS = TableId::Connections;
inline const TableId SUPPLIES = TableId::Supplies;
inline const TableId PORTS = TableId::Ports;

// Tables filled row by row, numbered as commits number them.
class Tables {
 public:
  // One counter serves all the tables: a site added first is 1 and a room added next is 2, so a
  // number names a single row in the whole set.
  std::uint64_t add(TableId t, const Fields& fields) {
    const std::uint64_t n = next_++;
    EXPECT_TRUE(set.table_of(t).insert_at(vals(t, fields), n));
    return n;
  }
  // The row must exist, since the lookup result is used unchecked.
  std::vector<std::string> values(TableId t, std::uint64_t n) {
    return set.table_of(t).row_by_number(n)->values;
  }

  TableSet set;

 private:
  std::uint64_t next_ = 1;
};

// The outcome of a check, with problem empty when the row passes, and the values as check_row left
// them.
struct Checked {
  RowProblem problem;
  std::vector<std::string> values;
};

// check_row by scanning and with prepared indexes; both must give the same.
inline Checked check_values(const TableSet& tables, TableId t, std::vector<std::string> v,
                            std::optional<std::uint64_t> row = std::nullopt) {
  // Each run gets its own copy, because check_row may rewrite the values and the second run must
  // start from the same input.
  std::vector<std::string> scanned = v;
  RowProblem p1 = check_row(tables, t, scanned, row, TODAY);
  // Built afresh from the tables on each call, so it cannot lag behind rows added since.
  const Indexes ix = Indexes::build(tables);
  std::vector<std::string> indexed = v;
  RowProblem p2 = check_row(tables, t, indexed, row, TODAY, &ix);
  EXPECT_EQ(p1, p2) << "the indexes and the scan disagree";
  // The rewritten values have to agree only when the row passes; after a problem they are not
  // compared.
  if (!p1) {
    EXPECT_EQ(scanned, indexed);
  }
  return {p1, scanned};
}

inline Checked check(const TableSet& tables, TableId t, const Fields& fields,
                     std::optional<std::uint64_t> row = std::nullopt) {
  return check_values(tables, t, vals(t, fields), row);
}

inline FieldError err(std::size_t f, std::string m) { return FieldError{f, std::move(m)}; }

inline std::string describe(const RowProblem& p) {
  if (!p) return "passes";
  return "field " + std::to_string(p->field) + ": " + p->message;
}

}  // namespace model::testing
