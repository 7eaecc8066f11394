// Rules over the Inventory: names and simple values, then where each item is.
#include <string>
#include <unordered_set>

#include "checks/context.h"
#include "model/labels.h"
#include "text/text.h"

namespace checks::detail {

namespace {

using model::TableId;

bool on_shelf(ItemState s) { return s == ItemState::Stock || s == ItemState::Reserved; }
bool out_of_service(ItemState s) { return on_shelf(s) || s == ItemState::Decommissioned; }

// The one problem with where an item says it is, if any.
std::optional<std::string> place_problem(Run& r, std::string_view site, std::string_view fsite,
                                         std::string_view room, std::string_view froom,
                                         std::string_view location, std::string_view floc) {
  bool with_room = false;
  if (!site.empty()) {
    if (!r.sites.contains(fsite)) {
      return fill("Site '{}' is not on the Sites list in Config", {site});
    }
    if (!room.empty()) {
      if (!r.rooms.contains(Key2{fsite, froom})) {
        return fill("Room '{}' is not a room of site '{}' in Config", {room, site});
      }
      with_room = true;
    }
  } else if (!room.empty()) {
    return fill("it has a Room ({}) but no Site", {room});
  }
  if (location.empty()) return std::nullopt;
  if (!with_room) return fill("it has a Location ({}) but no Room", {location});
  if (!r.locations.contains(Key3{fsite, froom, floc})) {
    return fill("Location '{}' is not a location of room '{}' in Config", {location, room});
  }
  return std::nullopt;
}

// Whether the place names a rack: the kind of its Locations row, else the
// kind its name suggests.
bool names_rack(Run& r, std::string_view location, const Key3& key) {
  if (location.empty()) return false;
  auto it = r.locations.find(key);
  if (it != r.locations.end()) {
    const auto& row = r.t.list(model::ListId::Locations).rows[it->second];
    return model::location_kind(row.values) == "Rack";
  }
  return model::location_kind_from_name(location) == "Rack";
}

bool whole_from_one(std::string_view s) {
  auto n = text::parse_whole(s);
  return n && *n != 0;
}

}  // namespace

void check_items_first(Run& r) {
  const auto& rows = r.t.items.rows;
  std::unordered_set<std::string_view, SvHash> hostnames;
  std::unordered_set<std::string_view, SvHash> tags;
  hostnames.reserve(rows.size());
  tags.reserve(rows.size());
  for (std::uint32_t i = 0; i < rows.size(); ++i) {
    const auto& row = rows[i];
    const auto& v = row.values;
    const ItemFacts& f = r.items[i];
    LazyLabel lab(TableId::Items, row);

    std::string_view host = v[inv::HOSTNAME];
    while (!host.empty() && host.back() == '.') host.remove_suffix(1);
    if (!host.empty()) {
      if (!hostnames.insert(r.folder.fold(host)).second) {
        r.add(Severity::Error, TableId::Items, row,
              fill("Hostname {} is used by more than one item", {host}));
      } else if (Status s = text::check_hostname(host); !s.ok()) {
        r.add(Severity::Alert, TableId::Items, row,
              fill("{}: hostname {}: {}", {lab(), host, s.error()}));
      }
    }

    if (f.tag_usable) {
      const std::string& tag = v[inv::TAG];
      if (!tags.insert(f.ftag).second) {
        r.add(Severity::Error, TableId::Items, row,
              fill("Asset Tag {} is used by more than one item", {tag}));
      }
      if (auto it = r.by_serial.find(f.ftag); it != r.by_serial.end()) {
        auto [first, other] = it->second;
        std::uint32_t o = rows[first].row != row.row ? first : other;
        if (o != NO_ROW) {
          r.add(Severity::Error, TableId::Items, row,
                fill("Asset Tag {} is also the Serial Number of {}; connections and ports that "
                     "name it mean {}",
                     {tag, label_of(TableId::Items, rows[o]), tag}));
        }
      }
    }

    if (v[inv::SERIAL].empty()) {
      r.add(Severity::Note, TableId::Items, row, fill("{} has no serial number recorded", {lab()}));
    }
    if (v[inv::SITE].empty()) {
      r.add(Severity::Note, TableId::Items, row, fill("{} has no site", {lab()}));
    }
    if (f.state == ItemState::Other) {
      r.add(Severity::Note, TableId::Items, row,
            fill("{}: Status '{}' is not one of the choices; it is treated as deployed",
                 {lab(), v[inv::STATUS]}));
    }
    const std::string& date = v[inv::DATE];
    if (!date.empty() && !text::parse_date(date).ok()) {
      r.add(Severity::Note, TableId::Items, row,
            fill("{}: Purchase Date '{}' is not a date (write it as YYYY-MM-DD)", {lab(), date}));
    }
  }
}

void check_items_places(Run& r) {
  const auto& rows = r.t.items.rows;
  std::unordered_map<Key3, std::uint32_t, Key3Hash> group_of;
  for (std::uint32_t i = 0; i < rows.size(); ++i) {
    const auto& row = rows[i];
    const auto& v = row.values;
    const ItemFacts& f = r.items[i];
    const std::string& site = v[inv::SITE];
    const std::string& room = v[inv::ROOM];
    const std::string& location = v[inv::LOCATION];
    const Key3 key{r.folder.fold(site), r.folder.fold(room), r.folder.fold(location)};
    LazyLabel lab(TableId::Items, row);

    if (auto p = place_problem(r, site, key[0], room, key[1], location, key[2])) {
      r.add(Severity::Note, TableId::Items, row, fill("{}: {}", {lab(), *p}));
    }

    const std::string& position = v[inv::POSITION];
    if (!text::trim(position).empty()) {
      if (!whole_from_one(position)) {
        r.add(Severity::Note, TableId::Items, row,
              fill("{}: Position '{}' is not a whole number from 1 up", {lab(), position}));
      } else if (location.empty()) {
        r.add(Severity::Note, TableId::Items, row,
              fill("{}: has a Position ({}) but no rack as its Location", {lab(), position}));
      }
    }
    const std::string& height = v[inv::HEIGHT];
    if (!text::trim(height).empty() && !whole_from_one(height)) {
      r.add(Severity::Note, TableId::Items, row,
            fill("{}: Height '{}' is not a whole number from 1 up", {lab(), height}));
    }

    if (out_of_service(f.state)) {
      if (names_rack(r, location, key)) {
        std::string_view word = on_shelf(f.state) ? "in Stock" : "Decommissioned";
        r.add(Severity::Note, TableId::Items, row,
              fill("{}: is {} but still has a rack ({})",
                   {lab(), word, text::join_present(" / ", {site, room, location})}));
      }
      continue;
    }

    if (location.empty()) continue;
    auto span = model::rack_span(v);
    if (!span) continue;
    auto [first, last] = *span;
    auto [it, fresh] = group_of.emplace(key, static_cast<std::uint32_t>(r.rack_groups.size()));
    if (fresh) r.rack_groups.emplace_back();
    r.rack_groups[it->second].push_back(RackSlot{first, last, i});

    auto at = r.locations.find(key);
    if (at == r.locations.end()) continue;
    auto units = r.location_units[at->second];
    if (!units || *units == 0) continue;
    if (last > *units) {
      r.add(Severity::Alert, TableId::Items, row,
            fill("{}: {} does not fit; rack {} has {} units",
                 {lab(), units_text(first, last), location, num(*units)}));
    }
  }
}

}  // namespace checks::detail
