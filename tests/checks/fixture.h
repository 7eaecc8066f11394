// Small inventories for the checks tests: rows built from the few fields the
// rules read, and findings written as one line each for exact comparison.
#pragma once

#include <string>
#include <vector>

#include "checks/checks.h"
#include "model/field_index.h"
#include "model/model.h"

namespace checks_test {

using namespace model::fields;

// Every member has a default so that designated initializers can name only
// the fields a case is about.
struct Item {
  std::string serial{}, tag{}, model{}, host{}, date{}, status{}, site{}, room{}, location{}, pos{},
      height{};
};
struct Conn {
  std::string id{}, status{}, type{}, adev{}, aport{}, aserial{}, bdev{}, bport{}, bserial{};
};
struct Supply {
  std::string item{}, qty{}, min{}, color{}, length{};
};
struct Port {
  std::string dev{}, port{}, kind{};
};

class Inv {
 public:
  model::TableSet t;

  // Each gives the row number of the new row. Row numbers rise across all
  // tables so that a golden list shows which row a finding is about.
  std::uint64_t item(const Item& i) { return item_numbered(next_++, i); }
  // With a row number of the test's choosing, for tables whose stored order
  // is not the order of their row numbers.
  std::uint64_t item_numbered(std::uint64_t n, const Item& i) {
    std::vector<std::string> v(t.items.schema->fields.size());
    v[items::SERIAL] = i.serial;
    v[items::TAG] = i.tag;
    v[items::MODEL] = i.model;
    v[items::HOSTNAME] = i.host;
    v[items::DATE] = i.date;
    v[items::STATUS] = i.status;
    v[items::SITE] = i.site;
    v[items::ROOM] = i.room;
    v[items::LOCATION] = i.location;
    v[items::POSITION] = i.pos;
    v[items::HEIGHT] = i.height;
    t.items.push_row(model::Row{std::move(v), {}, n});
    return n;
  }
  std::uint64_t conn(const Conn& c) {
    std::vector<std::string> v(t.connections.schema->fields.size());
    v[connections::CABLE_ID] = c.id;
    v[connections::STATUS] = c.status;
    v[connections::TYPE] = c.type;
    v[connections::A_DEVICE] = c.adev;
    v[connections::A_PORT] = c.aport;
    v[connections::A_SERIAL] = c.aserial;
    v[connections::B_DEVICE] = c.bdev;
    v[connections::B_PORT] = c.bport;
    v[connections::B_SERIAL] = c.bserial;
    return push(t.connections, std::move(v));
  }
  std::uint64_t supply(const Supply& s) {
    std::vector<std::string> v(t.supplies.schema->fields.size());
    v[supplies::ITEM] = s.item;
    v[supplies::COLOR] = s.color;
    v[supplies::LENGTH] = s.length;
    v[supplies::QUANTITY] = s.qty;
    v[supplies::MINIMUM] = s.min;
    return push(t.supplies, std::move(v));
  }
  std::uint64_t port(const Port& p) {
    std::vector<std::string> v(t.ports.schema->fields.size());
    v[ports::DEVICE] = p.dev;
    v[ports::PORT] = p.port;
    v[ports::KIND] = p.kind;
    return push(t.ports, std::move(v));
  }
  std::uint64_t site(std::string name) { return list(model::ListId::Sites, {std::move(name)}); }
  std::uint64_t room(std::string site, std::string name, std::string floor = "") {
    return list(model::ListId::Rooms, {std::move(site), std::move(name), "", std::move(floor)});
  }
  std::uint64_t floor(std::string site, std::string name) {
    return list(model::ListId::Floors, {std::move(site), std::move(name)});
  }
  std::uint64_t location(std::string site, std::string room, std::string name,
                         std::string units = "", std::string kind = "") {
    return list(model::ListId::Locations, {std::move(site), std::move(room), std::move(name),
                                           std::move(units), "", std::move(kind)});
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
    return n;
  }
  std::uint64_t next_ = 1;
};

// "error 3/10 #4: text": severity, page, table, row and message.
inline std::string line(const checks::Finding& f) {
  std::string s(checks::severity_word(f.sev));
  s += " " + std::to_string(f.page) + "/" + std::to_string(f.table.value);
  s += " #" + (f.row ? std::to_string(*f.row) : std::string("-"));
  s += ": " + f.msg;
  return s;
}

inline std::vector<std::string> lines(const std::vector<checks::Finding>& fs) {
  std::vector<std::string> out;
  for (const auto& f : fs) out.push_back(line(f));
  return out;
}

inline std::vector<std::string> run(const model::TableSet& t) {
  return lines(checks::run_checks(t));
}

// Only the messages, for tables of cases that look at one rule.
inline std::vector<std::string> messages(const model::TableSet& t) {
  std::vector<std::string> out;
  for (const auto& f : checks::run_checks(t)) out.push_back(f.msg);
  return out;
}

}  // namespace checks_test
