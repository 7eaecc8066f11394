/*
 * Answers the questions the row rules ask of the tables: which row, if any, already has a given
 * tag, serial, hostname, port, cable ID, rack space or list key. Most lookups build one condition
 * and use it in two ways: a scan of the rows when the table has no usable index, or a test of the
 * candidates the index offers. Both paths skip the row being edited and return a position together
 * with a pointer into the table, so the rows must not move while a result is in use.
 */
#include <algorithm>

#include "model/validate_internal.h"
#include "text/text.h"

namespace model::detail {

namespace {

// "host.." becomes "host", and text made only of dots becomes empty.
std::string_view without_trailing_dots(std::string_view s) {
  while (!s.empty() && s.back() == '.') s.remove_suffix(1);
  return s;
}

}  // namespace

Finder::Finder(const TableSet& tables, const Indexes* ix) : tables_(tables), ix_(ix) {}

// Walks the rows in table order and stops at the first match, so the position returned is the
// lowest one. Without a skip number no row is left out.
template <class Pred>
std::optional<Hit> Finder::scan(const Table& t, std::optional<std::uint64_t> skip,
                                Pred&& pred) const {
  for (std::size_t pos = 0; pos < t.rows.size(); ++pos) {
    const Row& r = t.rows[pos];
    if (skip && r.row == *skip) continue;
    if (pred(r)) return Hit{pos, &r};
  }
  return std::nullopt;
}

// The table serves from its index only while its rows rise by number, so the
// lowest candidate number that meets the condition is the first such row,
// and its position is found by a binary search. A candidate that no longer
// meets the condition is passed over.
template <class Pred>
std::optional<Hit> Finder::first(const Table& t, const RowSet* candidates,
                                 std::optional<std::uint64_t> skip, Pred&& pred) const {
  std::optional<Hit> hit;
  // A null set means the index holds nothing under that key, which is a plain miss.
  if (!candidates) return hit;
  candidates->first_where([&](std::uint64_t n) {
    // Returning false moves on to the next candidate number and true ends the search.
    if (skip && n == *skip) return false;
    // The search gives the first row whose number is at least n. With rows 2, 5 and 9, n = 5 lands
    // on position 1, while n = 6 lands on row 9 and is rejected because the numbers differ.
    auto it = std::lower_bound(t.rows.begin(), t.rows.end(), n,
                               [](const Row& r, std::uint64_t v) { return r.row < v; });
    if (it == t.rows.end() || it->row != n || !pred(*it)) return false;
    hit = Hit{static_cast<std::size_t>(it - t.rows.begin()), &*it};
    return true;
  });
  return hit;
}

// Compares the key fields in order and without regard to case. A wrong number of parts finds
// nothing, and stopping there also keeps the condition from reading past the end of parts.
std::optional<Hit> Finder::list_row(ListId l, std::span<const std::string_view> parts,
                                    std::optional<std::uint64_t> skip) const {
  const Table& t = tables_.list(l);
  const auto fields = key_fields(l);
  if (parts.size() != fields.size()) return std::nullopt;
  auto pred = [&](const Row& r) {
    for (std::size_t k = 0; k < fields.size(); ++k) {
      if (!text::eq_folded(val(r.values, fields[k]), parts[k])) return false;
    }
    return true;
  };
  if (!indexed(t)) return scan(t, skip, pred);
  // The maps of the lists start at ListKey and are reached by the list's number, so their order
  // must follow ListId: list 3 uses ListKey + 3.
  const auto m = static_cast<Indexes::Map>(Indexes::ListKey + static_cast<int>(l));
  // The key is a 64-bit number and not the text itself, so different texts could share one. The
  // condition is therefore tested again on every candidate, here and in the lookups below.
  return first(t, ix_->rows(m, Indexes::key(parts)), skip, pred);
}

// A tag wins over a serial: if one item's tag equals another item's serial, the tagged item is
// returned. A placeholder names nothing. The method writes to found_ although it is const, so
// threads must not share a Finder without a lock.
const Row* Finder::find_item(std::string_view name) const {
  if (!is_usable_name(name)) return nullptr;
  // The rules of one row ask for the same few names more than once.
  for (const auto& [n, row] : found_) {
    if (n == name) return row;
  }
  const Row* row = nullptr;
  if (auto h = item_by_tag(name, std::nullopt)) {
    row = h->row;
  } else if (auto h2 = item_by_serial(name, std::nullopt)) {
    row = h2->row;
  }
  // A miss is remembered as null too. The first four names stay and later ones are looked up each
  // time. Nothing clears an entry here, so the tables must stay unchanged while the remembered
  // rows are in use.
  if (found_.size() < 4) found_.emplace_back(std::string(name), row);
  return row;
}

// A listed location is judged by its own row, and only an unlisted one by its name. An empty
// location is no rack.
bool Finder::is_rack(std::string_view site, std::string_view room,
                     std::string_view location) const {
  if (location.empty()) return false;
  if (auto h = list_row(ListId::Locations, {site, room, location})) {
    return location_kind(h->row->values) == "Rack";
  }
  return location_kind_from_name(location) == "Rack";
}

// The row's tag must be usable as well, so a placeholder stored in the table does not match even
// if the caller passes the same placeholder.
std::optional<Hit> Finder::item_by_tag(std::string_view name,
                                       std::optional<std::uint64_t> skip) const {
  auto pred = [&](const Row& r) {
    const std::string_view tag = val(r.values, items::TAG);
    return is_usable_name(tag) && text::eq_folded(tag, name);
  };
  const Table& t = tables_.items;
  if (!indexed(t)) return scan(t, skip, pred);
  return first(t, ix_->rows(Indexes::ItemTag, Indexes::key({name})), skip, pred);
}

// Ignores the manufacturer, so if two makers use the same serial the first item in table order is
// returned.
std::optional<Hit> Finder::item_by_serial(std::string_view name,
                                          std::optional<std::uint64_t> skip) const {
  auto pred = [&](const Row& r) {
    const std::string_view serial = val(r.values, items::SERIAL);
    return is_usable_name(serial) && text::eq_folded(serial, name);
  };
  const Table& t = tables_.items;
  if (!indexed(t)) return scan(t, skip, pred);
  return first(t, ix_->rows(Indexes::ItemSerial, Indexes::key({name})), skip, pred);
}

// The same serial under another manufacturer is not a match. An empty maker matches only rows
// whose manufacturer is empty as well.
std::optional<Hit> Finder::item_by_serial_maker(std::string_view serial, std::string_view maker,
                                                std::optional<std::uint64_t> skip) const {
  auto pred = [&](const Row& r) {
    const std::string_view s = val(r.values, items::SERIAL);
    return is_usable_name(s) && text::eq_folded(s, serial) &&
           text::eq_folded(val(r.values, items::MANUFACTURER), maker);
  };
  const Table& t = tables_.items;
  if (!indexed(t)) return scan(t, skip, pred);
  return first(t, ix_->rows(Indexes::ItemSerialMaker, Indexes::key({serial, maker})), skip, pred);
}

std::optional<Hit> Finder::item_by_host(std::string_view hostname,
                                        std::optional<std::uint64_t> skip) const {
  const std::string_view wanted = without_trailing_dots(hostname);
  // An accepted hostname always keeps a letter or digit; nothing else is
  // looked up.
  if (wanted.empty()) return std::nullopt;
  // Dots are dropped on both sides, so "web1." finds "web1". Because wanted is not empty, rows
  // without a hostname cannot match.
  auto pred = [&](const Row& r) {
    return text::eq_folded(without_trailing_dots(val(r.values, items::HOSTNAME)), wanted);
  };
  const Table& t = tables_.items;
  if (!indexed(t)) return scan(t, skip, pred);
  return first(t, ix_->rows(Indexes::ItemHost, Indexes::host_key(hostname)), skip, pred);
}

// Looks for another item in the same rack whose units overlap the span. The item need not be
// stored yet; its place is read from the values passed in.
std::optional<Hit> Finder::rack_occupant(const Values& item, RackSpan span,
                                         std::optional<std::uint64_t> skip) const {
  auto pred = [&](const Row& r) {
    if (!occupies_rack(item, r.values)) return false;
    auto other = rack_span(r.values);
    // Both ends are inclusive. U7-9 clashes with U5-7 since 5 <= 9 and 7 >= 7, while U8-9 does
    // not, since 7 >= 8 is false.
    return other && other->first <= span.last && other->last >= span.first;
  };
  const Table& t = tables_.items;
  if (!indexed(t)) return scan(t, skip, pred);
  const RackGroup* group = ix_->rack(Indexes::place_key(
      val(item, items::SITE), val(item, items::ROOM), val(item, items::LOCATION)));
  // No group for this place means that the index has no item there.
  if (!group) return std::nullopt;
  for (std::uint64_t n : group->overlapping(span.first, span.last)) {
    if (skip && n == *skip) continue;
    auto it = std::lower_bound(t.rows.begin(), t.rows.end(), n,
                               [](const Row& r, std::uint64_t v) { return r.row < v; });
    // A number whose row is gone, or whose row no longer meets the condition, is passed over and
    // the next one is tried.
    if (it == t.rows.end() || it->row != n || !pred(*it)) continue;
    return Hit{static_cast<std::size_t>(it - t.rows.begin()), &*it};
  }
  return std::nullopt;
}

// Tells only whether at least one port is recorded, so the scan can stop at its first hit and the
// index need only give a count.
bool Finder::has_ports(std::string_view device) const {
  if (device.empty()) return false;
  const Table& t = tables_.ports;
  if (!indexed(t)) {
    return scan(t, std::nullopt,
                [&](const Row& r) { return text::eq_folded(val(r.values, ports::DEVICE), device); })
        .has_value();
  }
  return ix_->ports_of(device) > 0;
}

// Device and port must match in the same row. An empty one finds nothing, so unfinished rows do
// not match each other.
std::optional<Hit> Finder::port(std::string_view device, std::string_view port,
                                std::optional<std::uint64_t> skip) const {
  if (device.empty() || port.empty()) return std::nullopt;
  auto pred = [&](const Row& r) {
    return text::eq_folded(val(r.values, ports::DEVICE), device) &&
           text::eq_folded(val(r.values, ports::PORT), port);
  };
  const Table& t = tables_.ports;
  if (!indexed(t)) return scan(t, skip, pred);
  return first(t, ix_->rows(Indexes::PortPair, Indexes::key({device, port})), skip, pred);
}

// Connections without an ID do not clash with one another, because an empty ID is not looked up.
std::optional<Hit> Finder::cable(std::string_view id, std::optional<std::uint64_t> skip) const {
  if (id.empty()) return std::nullopt;
  auto pred = [&](const Row& r) {
    return text::eq_folded(val(r.values, connections::CABLE_ID), id);
  };
  const Table& t = tables_.connections;
  if (!indexed(t)) return scan(t, skip, pred);
  return first(t, ix_->rows(Indexes::CableId, Indexes::key({id})), skip, pred);
}

// A cable may hold the port at either of its ends, so both are tested. The device is compared as
// text only, and a caller that wants cables recorded under the serial must ask again with the
// serial.
std::optional<Hit> Finder::live_end(std::string_view device, std::string_view port,
                                    std::optional<std::uint64_t> skip) const {
  if (device.empty() || port.empty()) return std::nullopt;
  auto at_end = [&](const Row& r, int e) {
    const std::string_view d = val(r.values, connections::DEVICE[e]),
                           p = val(r.values, connections::PORT[e]);
    return !d.empty() && !p.empty() && text::eq_folded(d, device) && text::eq_folded(p, port);
  };
  auto pred = [&](const Row& r) {
    // An idle connection does not hold its ports, so they can be used by another cable.
    return !idle_connection(val(r.values, connections::STATUS)) && (at_end(r, 0) || at_end(r, 1));
  };
  const Table& t = tables_.connections;
  if (!indexed(t)) return scan(t, skip, pred);
  return first(t, ix_->rows(Indexes::LiveEnd, Indexes::key({device, port})), skip, pred);
}

// A line matches when these six fields agree, and two empty fields count as agreeing. Quantity,
// category and location play no part.
std::optional<Hit> Finder::supply_like(const Values& line,
                                       std::optional<std::uint64_t> skip) const {
  static constexpr std::size_t FIELDS[] = {supplies::ITEM,      supplies::PART,  supplies::SPEC,
                                           supplies::CONNECTOR, supplies::COLOR, supplies::LENGTH};
  auto pred = [&](const Row& r) {
    for (std::size_t f : FIELDS) {
      if (!text::eq_folded(val(r.values, f), val(line, f))) return false;
    }
    return true;
  };
  const Table& t = tables_.supplies;
  if (!indexed(t)) return scan(t, skip, pred);
  // The key is built from the same six fields as the condition; a field added to one must be added
  // to the other, or the two paths would give different answers.
  const std::uint64_t key = Indexes::key({val(line, supplies::ITEM), val(line, supplies::PART),
                                          val(line, supplies::SPEC), val(line, supplies::CONNECTOR),
                                          val(line, supplies::COLOR), val(line, supplies::LENGTH)});
  return first(t, ix_->rows(Indexes::SupplyLine, key), skip, pred);
}

}  // namespace model::detail
