// Rules over the Inventory: names and simple values, then where each item is.
#include <string>

#include "checks/context.h"
#include "model/labels.h"
#include "text/text.h"

namespace checks::detail {

namespace {

using model::TableId;

// Reserved items count as on the shelf too, so the message about a leftover rack calls them "in
// Stock".
bool on_shelf(ItemState s) { return s == ItemState::Stock || s == ItemState::Reserved; }
// check_items_places stops early for these states, so such items are never filed in a rack group
// and cannot overlap another item.
bool out_of_service(ItemState s) { return on_shelf(s) || s == ItemState::Decommissioned; }

// An item's Site, Room and Location, folded, with the hashes under which
// the lists hold them.
struct Place {
  Key3 key;
  // Each hash covers the leading parts of key: the site, then site and room, then all three. A
  // lookup must pass the hash together with a Key3 of the same parts.
  std::uint64_t site_hash, room_hash, location_hash;

  // The first Locations row of the place, looked up once.
  std::uint32_t location_row(const Run& r) {
    // A separate flag is needed because NO_ROW is also a possible result. Without it, a place that
    // is not on the list would be searched for again by each of the callers that ask about one
    // item.
    if (!looked_up) {
      location = r.list_row(model::ListId::Locations, key, location_hash);
      looked_up = true;
    }
    return location;
  }
  std::uint32_t location = NO_ROW;
  bool looked_up = false;
};

// The one problem with where an item says it is, if any.
std::optional<std::string> place_problem(const Run& r, std::string_view site, std::string_view room,
                                         std::string_view location, Place& p) {
  // Checks run from the widest part to the narrowest and the first problem is returned. with_room
  // becomes true only after both site and room were found on their lists. A site with a location
  // "R1" but no room therefore ends with "it has a Location (R1) but no Room".
  bool with_room = false;
  if (!site.empty()) {
    if (r.list_row(model::ListId::Sites, Key3{p.key[0]}, p.site_hash) == NO_ROW) {
      return fill("Site '{}' is not on the Sites list in Config", {site});
    }
    if (!room.empty()) {
      if (r.list_row(model::ListId::Rooms, Key3{p.key[0], p.key[1]}, p.room_hash) == NO_ROW) {
        return fill("Room '{}' is not a room of site '{}' in Config", {room, site});
      }
      with_room = true;
    }
  } else if (!room.empty()) {
    return fill("it has a Room ({}) but no Site", {room});
  }
  // A site alone, a site with a room, or nothing at all is a complete answer.
  if (location.empty()) return std::nullopt;
  if (!with_room) return fill("it has a Location ({}) but no Room", {location});
  if (p.location_row(r) == NO_ROW) {
    return fill("Location '{}' is not a location of room '{}' in Config", {location, room});
  }
  return std::nullopt;
}

// Whether the place names a rack: the kind of its Locations row, else the
// kind its name suggests.
bool names_rack(const Run& r, std::string_view location, Place& p) {
  if (location.empty()) return false;
  // A listed location is judged by its row alone, even if its name suggests another kind; the name
  // counts only when no row exists.
  if (const auto at = p.location_row(r); at != NO_ROW) return r.location_rack[at];
  return model::location_kind_from_name(location) == "Rack";
}

}  // namespace

void check_items_first(Run& r) {
  const auto& rows = r.t.items.rows;
  const std::size_t n = rows.size();
  // Hostnames without their trailing dots, folded; empty for none.
  std::vector<std::string_view> hosts(n);
  std::vector<Text> host_keys(n);
  for (std::size_t i = 0; i < n; ++i) {
    prefetch_fields(rows, i, {items::HOSTNAME});
    // Trailing dots do not make a different name: "db1." and "db1" meet as duplicates. A value of
    // dots alone becomes empty and is treated as no hostname.
    std::string_view host = rows[i].values[items::HOSTNAME];
    while (!host.empty() && host.back() == '.') host.remove_suffix(1);
    hosts[i] = host;
    if (!host.empty()) host_keys[i] = r.text(host);
  }
  // Each row enters one key at most, so room for n is enough; insert itself never grows the table.
  IndexTable hostnames(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    prefetch_fields(rows, i, {items::SERIAL, items::DATE, items::SITE, items::STATUS});
    if (i + AHEAD < n) {
      // This reads the hash of a later row, which is why all host keys are worked out in a loop of
      // their own first.
      hostnames.prefetch(host_keys[i + AHEAD].hash);
      r.by_serial.prefetch(r.items[i + AHEAD].tag.hash);
    }
    const auto& row = rows[i];
    const auto& v = row.values;
    const ItemFacts& f = r.items[i];
    LazyLabel lab(TableId::Items, row);

    const std::string_view host = hosts[i];
    if (!host.empty()) {
      // insert gives back i only for the first row with this hostname. Later rows get the
      // duplicate error, and the first one alone has its spelling checked, so one bad name is not
      // reported again on every copy.
      const std::uint32_t first = hostnames.insert(host_keys[i].hash, i, [&](std::uint32_t j) {
        return host_keys[j].fold == host_keys[i].fold;
      });
      if (first != i) {
        r.add(Severity::Error, TableId::Items, row,
              fill("Hostname {} is used by more than one item", {host}));
      } else if (Status s = check_hostname(host); !s.ok()) {
        r.add(Severity::Alert, TableId::Items, row,
              fill("{}: hostname {}: {}", {lab(), host, s.error()}));
      }
    }

    if (f.tag_usable) {
      const std::string_view tag = v[items::TAG];
      if (f.tag_first != i) {
        r.add(Severity::Error, TableId::Items, row,
              fill("Asset Tag {} is used by more than one item", {tag}));
      }
      // The serial found may belong to this very item, when its tag and serial are the same. In
      // that case serial_other is taken instead, and NO_ROW there means that there is nothing to
      // report.
      const std::uint32_t first = r.by_serial.find(
          f.tag.hash, [&](std::uint32_t j) { return r.items[j].serial.fold == f.tag.fold; });
      if (first != NO_ROW) {
        const std::uint32_t o = rows[first].row != row.row ? first : r.items[first].serial_other;
        if (o != NO_ROW) {
          r.add(Severity::Error, TableId::Items, row,
                fill("Asset Tag {} is also the Serial Number of {}; connections and ports that "
                     "name it mean {}",
                     {tag, label_of(TableId::Items, rows[o]), tag}));
        }
      }
    }

    if (v[items::SERIAL].empty()) {
      r.add(Severity::Note, TableId::Items, row, fill("{} has no serial number recorded", {lab()}));
    }
    if (v[items::SITE].empty()) {
      r.add(Severity::Note, TableId::Items, row, fill("{} has no site", {lab()}));
    }
    // out_of_service is false for Other, so check_items_places still files such an item in its
    // rack, as it does a deployed one.
    if (f.state == ItemState::Other) {
      r.add(Severity::Note, TableId::Items, row,
            fill("{}: Status '{}' is not one of the choices; it is treated as deployed",
                 {lab(), v[items::STATUS]}));
    }
    const std::string_view date = v[items::DATE];
    if (!date.empty() && !is_date(date)) {
      r.add(Severity::Note, TableId::Items, row,
            fill("{}: Purchase Date '{}' is not a date (write it as YYYY-MM-DD)", {lab(), date}));
    }
  }
}

// Besides its own messages, this pass fills r.rack_groups, which check_rack_overlaps reads, so it
// has to run first. r.rack_groups must be empty on entry, because group numbers start at 0 here
// and are used as indexes into it.
void check_items_places(Run& r) {
  const auto& rows = r.t.items.rows;
  // The number of distinct places is not known beforehand, so this table starts small and grows
  // through make_room. It stores group numbers, which index group_keys, group_hashes and
  // r.rack_groups alike.
  IndexTable group_of;
  std::vector<Key3> group_keys;
  std::vector<std::uint64_t> group_hashes;
  for (std::uint32_t i = 0; i < rows.size(); ++i) {
    prefetch_fields(rows, i,
                    {items::SITE, items::ROOM, items::LOCATION, items::POSITION, items::HEIGHT});
    const auto& row = rows[i];
    const auto& v = row.values;
    const ItemFacts& f = r.items[i];
    const std::string_view site = v[items::SITE];
    const std::string_view room = v[items::ROOM];
    const std::string_view location = v[items::LOCATION];
    const Text fsite = r.text_view(site), froom = r.text_view(room), floc = r.text_view(location);
    Place place{Key3{fsite.fold, froom.fold, floc.fold}, fsite.hash,
                hash_parts(fsite.hash, froom.hash), hash_parts(fsite.hash, froom.hash, floc.hash)};
    LazyLabel lab(TableId::Items, row);

    if (auto p = place_problem(r, site, room, location, place)) {
      r.add(Severity::Note, TableId::Items, row, fill("{}: {}", {lab(), *p}));
    }

    const std::string_view position = v[items::POSITION];
    if (!blank(position)) {
      // A position that is no number gets only this message; the missing rack is mentioned only
      // for a usable one.
      if (!whole_from_one(position)) {
        r.add(Severity::Note, TableId::Items, row,
              fill("{}: Position '{}' is not a whole number from 1 up", {lab(), position}));
      } else if (location.empty()) {
        r.add(Severity::Note, TableId::Items, row,
              fill("{}: has a Position ({}) but no rack as its Location", {lab(), position}));
      }
    }
    const std::string_view height = v[items::HEIGHT];
    if (!blank(height) && !whole_from_one(height)) {
      r.add(Severity::Note, TableId::Items, row,
            fill("{}: Height '{}' is not a whole number from 1 up", {lab(), height}));
    }

    if (out_of_service(f.state)) {
      if (names_rack(r, location, place)) {
        std::string_view word = on_shelf(f.state) ? "in Stock" : "Decommissioned";
        r.add(Severity::Note, TableId::Items, row,
              fill("{}: is {} but still has a rack ({})",
                   {lab(), word, text::join_present(" / ", {site, room, location})}));
      }
      // An item out of service takes up no units, so neither the overlap check nor the height
      // check applies to it.
      continue;
    }

    if (location.empty()) continue;
    auto span = rack_span(v);
    if (!span) continue;
    auto [first, last] = *span;
    const auto next = static_cast<std::uint32_t>(group_keys.size());
    // This must come before insert, which probes until it meets an empty slot. With 16 slots, the
    // ninth group (next = 8) needs 18 and doubles the table to 32. The full hashes are kept in
    // group_hashes because a slot holds only the upper half.
    group_of.make_room(next, [&](std::uint32_t g) { return group_hashes[g]; });
    const std::uint32_t group = group_of.insert(
        place.location_hash, next, [&](std::uint32_t g) { return group_keys[g] == place.key; });
    // Getting next back means that the place is new. All three arrays grow together here, so that
    // the group number is valid in each of them.
    if (group == next) {
      group_keys.push_back(place.key);
      group_hashes.push_back(place.location_hash);
      r.rack_groups.emplace_back();
    }
    // The item is filed even if its location is not on the list, so overlaps are found in unlisted
    // racks too.
    r.rack_groups[group].push_back(RackSlot{first, last, i});

    const auto at = place.location_row(r);
    if (at == NO_ROW) continue;
    const auto units = r.location_units[at];
    // Without a usable unit count there is no height to compare with.
    if (!units || *units == 0) continue;
    // last is the topmost unit taken, counted in: in a rack of 42 units, 41 to 42 fits and 41 to
    // 43 is reported.
    if (last > *units) {
      r.add(Severity::Alert, TableId::Items, row,
            fill("{}: {} does not fit; rack {} has {} units",
                 {lab(), units_text(first, last), location, num(*units)}));
    }
  }
}

}  // namespace checks::detail
