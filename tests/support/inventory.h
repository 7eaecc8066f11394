// Small inventories built straight into a table set, for the tests of the
// modules that read one: rows from the few fields a case is about.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "model/field_index.h"
#include "model/model.h"
#include "model/schema.h"

namespace test_support {

// The tables the tests name.
namespace tables {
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
}  // namespace tables
using namespace tables;

// Values of a table's width with the given fields set.
inline std::vector<std::string> row_of(
    model::TableId t, std::initializer_list<std::pair<std::size_t, std::string>> set) {
  // The width comes from the schema, so fields that are not set stay empty strings. A field index
  // beyond the schema makes at() throw instead of writing outside the row.
  std::vector<std::string> v(t.schema().fields.size());
  for (const auto& [i, s] : set) v.at(i) = s;
  return v;
}

// Every member has a default so that designated initializers name only the
// fields a case is about.
struct Item {
  std::string serial{}, type{}, tag{}, maker{}, model{}, host{}, date{}, status{}, site{}, room{},
      location{}, pos{}, height{};
};
// The two ends of a connection have the same four fields, with the prefix a or b; aplace and
// bplace go into the location columns.
struct Conn {
  std::string id{}, status{}, type{}, adev{}, aport{}, aserial{}, aplace{}, bdev{}, bport{},
      bserial{}, bplace{};
};
struct Port {
  std::string dev{}, port{}, kind{}, type{};
};
struct Supply {
  std::string item{}, category{}, part{}, maker{}, spec{}, qty{}, min{}, color{}, length{},
      location{};
};

// Turns the named members into a full row of the items table. Both item and item_numbered go
// through here, so a new member of Item needs its line in this list or its value is silently lost.
inline std::vector<std::string> item_values(const Item& i) {
  namespace f = model::fields::items;
  return row_of(ITEMS, {{f::SERIAL, i.serial},
                        {f::TYPE, i.type},
                        {f::TAG, i.tag},
                        {f::MANUFACTURER, i.maker},
                        {f::MODEL, i.model},
                        {f::HOSTNAME, i.host},
                        {f::DATE, i.date},
                        {f::STATUS, i.status},
                        {f::SITE, i.site},
                        {f::ROOM, i.room},
                        {f::LOCATION, i.location},
                        {f::POSITION, i.pos},
                        {f::HEIGHT, i.height}});
}

// Row numbers rise across all tables, so that a row number names one row.
class Inventory {
 public:
  // Public, so that a test can hand the tables to the code it checks or change a row directly.
  model::TableSet t;

  // Returns the new row's number, as the other adding methods do, so that a test can refer to the
  // row later.
  std::uint64_t item(const Item& i) { return push(t.items, item_values(i)); }
  // With a row number of the test's choosing, for tables whose stored order
  // is not the order of their row numbers.
  std::uint64_t item_numbered(std::uint64_t n, const Item& i) {
    // Leaves next_ alone, so n must be a number that the counter neither has given nor will give
    // in the same test. After item_numbered(3, ...) on a new inventory, the third plain row would
    // also be number 3.
    return push_numbered(t.items, n, item_values(i));
  }
  std::uint64_t conn(const Conn& c) {
    namespace f = model::fields::connections;
    return push(t.connections, row_of(CONNS, {{f::CABLE_ID, c.id},
                                              {f::STATUS, c.status},
                                              {f::TYPE, c.type},
                                              {f::A_DEVICE, c.adev},
                                              {f::A_PORT, c.aport},
                                              {f::A_SERIAL, c.aserial},
                                              {f::A_LOCATION, c.aplace},
                                              {f::B_DEVICE, c.bdev},
                                              {f::B_PORT, c.bport},
                                              {f::B_SERIAL, c.bserial},
                                              {f::B_LOCATION, c.bplace}}));
  }
  std::uint64_t port(const Port& p) {
    namespace f = model::fields::ports;
    return push(
        t.ports,
        row_of(PORTS,
               {{f::DEVICE, p.dev}, {f::PORT, p.port}, {f::KIND, p.kind}, {f::TYPE, p.type}}));
  }
  std::uint64_t supply(const Supply& s) {
    namespace f = model::fields::supplies;
    return push(t.supplies, row_of(SUPPLIES, {{f::ITEM, s.item},
                                              {f::CATEGORY, s.category},
                                              {f::PART, s.part},
                                              {f::MANUFACTURER, s.maker},
                                              {f::SPEC, s.spec},
                                              {f::QUANTITY, s.qty},
                                              {f::MINIMUM, s.min},
                                              {f::COLOR, s.color},
                                              {f::LENGTH, s.length},
                                              {f::LOCATION, s.location}}));
  }
  std::uint64_t site(std::string name, std::string address = "") {
    // Names only the leading fields of the list; list() fills up the rest of the row.
    return list(model::ListId::Sites, {std::move(name), std::move(address)});
  }
  std::uint64_t room(std::string site, std::string name, std::string floor = "") {
    // Values go by position here, not by field name. The empty third value keeps the floor in the
    // fourth field, so a change in the order of the schema's fields must be followed here.
    return list(model::ListId::Rooms, {std::move(site), std::move(name), "", std::move(floor)});
  }
  std::uint64_t floor(std::string site, std::string name, std::string notes = "") {
    return list(model::ListId::Floors, {std::move(site), std::move(name), std::move(notes)});
  }
  // Any list, values from the first field on; the rest are empty.
  std::uint64_t list(model::ListId l, std::vector<std::string> first) {
    model::Table& table = t.list(l);
    // Pads with empty strings up to the width of the table. A vector longer than that is cut, so
    // surplus values do not reach the row.
    first.resize(table.schema->fields.size());
    return push(table, std::move(first));
  }

 private:
  // Takes the number from the one counter behind all tables. An item, then a connection, then an
  // item get 1, 2 and 3, so the items table holds rows 1 and 3.
  std::uint64_t push(model::Table& table, std::vector<std::string> v) {
    return push_numbered(table, next_++, std::move(v));
  }
  std::uint64_t push_numbered(model::Table& table, std::uint64_t n, std::vector<std::string> v) {
    table.push_row(model::Row{std::move(v), {}, n});
    // Keeps next_row above the highest number stored, even when numbers come out of order.
    // Starting from 1, row 5 raises it to 6 and a later row 2 leaves it at 6.
    if (table.next_row <= n) table.next_row = n + 1;
    return n;
  }
  // Starts at 1, so 0 is not handed out by the counter.
  std::uint64_t next_ = 1;
};

}  // namespace test_support
