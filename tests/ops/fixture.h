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

// The tables the tests name.
inline constexpr model::TableId SITES = model::TableId::list(model::ListId::Sites);
inline constexpr model::TableId ROOMS = model::TableId::list(model::ListId::Rooms);
inline constexpr model::TableId LOCATIONS = model::TableId::list(model::ListId::Locations);
inline constexpr model::TableId FLOORS = model::TableId::list(model::ListId::Floors);
inline constexpr model::TableId MAKERS = model::TableId::list(model::ListId::Manufacturers);
inline constexpr model::TableId TYPES = model::TableId::list(model::ListId::Types);
inline constexpr model::TableId ITEMS = model::TableId::Items;
inline constexpr model::TableId CONNS = model::TableId::Connections;
inline constexpr model::TableId PORTS = model::TableId::Ports;
inline constexpr model::TableId SUPPLIES = model::TableId::Supplies;

// Every member has a default so that designated initializers name only the
// fields a case is about.
struct Item {
  std::string serial{}, type{}, tag{}, maker{}, model{}, status{}, site{}, room{}, location{},
      pos{};
};
struct Conn {
  std::string id{}, status{}, type{}, adev{}, aport{}, aplace{}, bdev{}, bport{}, bplace{};
};
struct Port {
  std::string dev{}, port{}, kind{}, type{};
};
struct Supply {
  std::string item{}, category{}, part{}, maker{}, spec{}, qty{}, min{}, location{};
};

inline std::vector<std::string> item_values(const Item& i) {
  std::vector<std::string> v(model::TableId::Items.schema().fields.size());
  v[items::SERIAL] = i.serial;
  v[items::TYPE] = i.type;
  v[items::TAG] = i.tag;
  v[items::MANUFACTURER] = i.maker;
  v[items::MODEL] = i.model;
  v[items::STATUS] = i.status;
  v[items::SITE] = i.site;
  v[items::ROOM] = i.room;
  v[items::LOCATION] = i.location;
  v[items::POSITION] = i.pos;
  return v;
}

class Inv {
 public:
  model::TableSet t;

  std::uint64_t item(const Item& i) { return push(t.items, item_values(i)); }
  std::uint64_t conn(const Conn& c) {
    std::vector<std::string> v(t.connections.schema->fields.size());
    v[connections::CABLE_ID] = c.id;
    v[connections::STATUS] = c.status;
    v[connections::TYPE] = c.type;
    v[connections::A_DEVICE] = c.adev;
    v[connections::A_PORT] = c.aport;
    v[connections::A_LOCATION] = c.aplace;
    v[connections::B_DEVICE] = c.bdev;
    v[connections::B_PORT] = c.bport;
    v[connections::B_LOCATION] = c.bplace;
    return push(t.connections, std::move(v));
  }
  std::uint64_t port(const Port& p) {
    std::vector<std::string> v(t.ports.schema->fields.size());
    v[ports::DEVICE] = p.dev;
    v[ports::PORT] = p.port;
    v[ports::KIND] = p.kind;
    v[ports::TYPE] = p.type;
    return push(t.ports, std::move(v));
  }
  std::uint64_t supply(const Supply& s) {
    std::vector<std::string> v(t.supplies.schema->fields.size());
    v[supplies::ITEM] = s.item;
    v[supplies::CATEGORY] = s.category;
    v[supplies::PART] = s.part;
    v[supplies::MANUFACTURER] = s.maker;
    v[supplies::SPEC] = s.spec;
    v[supplies::QUANTITY] = s.qty;
    v[supplies::MINIMUM] = s.min;
    v[supplies::LOCATION] = s.location;
    return push(t.supplies, std::move(v));
  }
  std::uint64_t site(std::string name, std::string address = "") {
    return list(model::ListId::Sites, {std::move(name), std::move(address)});
  }
  std::uint64_t room(std::string site, std::string name, std::string floor = "") {
    return list(model::ListId::Rooms, {std::move(site), std::move(name), "", std::move(floor)});
  }
  std::uint64_t floor(std::string site, std::string name, std::string notes = "") {
    return list(model::ListId::Floors, {std::move(site), std::move(name), std::move(notes)});
  }
  std::uint64_t location(std::string site, std::string room, std::string name,
                         std::string kind = "Rack") {
    return list(model::ListId::Locations,
                {std::move(site), std::move(room), std::move(name), "", "", std::move(kind)});
  }
  // Any list, values from the first field on; the rest are empty.
  std::uint64_t list(model::ListId l, std::vector<std::string> first) {
    model::Table& table = t.list(l);
    first.resize(table.schema->fields.size());
    return push(table, std::move(first));
  }

 private:
  std::uint64_t push(model::Table& table, std::vector<std::string> v) {
    const std::uint64_t n = next_++;
    table.push_row(model::Row{std::move(v), {}, n});
    if (table.next_row <= n) table.next_row = n + 1;
    return n;
  }
  std::uint64_t next_ = 1;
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
