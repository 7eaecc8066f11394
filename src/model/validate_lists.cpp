// The rules of the ten reference lists and of Ports.
#include <array>

#include "model/validate_internal.h"
#include "text/text.h"

namespace model::detail {

namespace {

// A place rule that names only the site, reported at the Site field.
RowProblem resolve_site(const Finder& f, Values& v, std::size_t site_field) {
  // Room and location are passed empty so that only the site is judged.
  std::string room, location;
  if (auto e = resolve_place(f, v[site_field], room, location)) {
    return FieldError{site_field, e->message};
  }
  return std::nullopt;
}

// Holds the rules particular to one list; a list without a case has none. It may rewrite fields of
// v, which is why check_list_row calls it before it builds the key.
RowProblem list_steps(const Finder& f, ListId list, Values& v) {
  switch (list) {
    case ListId::Rooms: {
      if (v[rooms::SITE].empty()) return problem(rooms::SITE, "Choose the site the room is in");
      if (auto p = resolve_site(f, v, rooms::SITE)) return p;
      // Floor is optional, but one that is given must be on the list for this room's site.
      if (v[rooms::FLOOR].empty()) return std::nullopt;
      auto h = f.list_row(ListId::Floors, {v[rooms::SITE], v[rooms::FLOOR]});
      if (!h) {
        return problem(rooms::FLOOR, "Floor '" + v[rooms::FLOOR] + "' is not a floor of site " +
                                         v[rooms::SITE] +
                                         ": add it under Config > Sites > Floors first");
      }
      // The room takes the spelling of the floor list, so "ground" becomes "Ground" if the list
      // has it so.
      v[rooms::FLOOR] = std::string(val(h->row->values, floors::NAME));
      return std::nullopt;
    }
    case ListId::Locations: {
      if (v[locations::SITE].empty()) {
        return problem(locations::SITE, "Choose the site the location is in");
      }
      if (v[locations::ROOM].empty()) {
        return problem(locations::ROOM, "Choose the room the location is in");
      }
      // The name suggests the Kind for a row that gives none. Kind has to be settled before the
      // exact comparison with "Rack" that follows.
      if (auto p = choice_field(TableId::list(list), v, locations::KIND,
                                location_kind_from_name(v[locations::NAME]), "Kind")) {
        return p;
      }
      if (v[locations::KIND] != "Rack" && !v[locations::UNITS].empty()) {
        return problem(locations::UNITS, "Only a rack has units: leave Units empty");
      }
      // The row's own name is not passed to resolve_place, since this row is what defines that
      // location. Only its site and room have to resolve.
      std::string location;
      if (auto e = resolve_place(f, v[locations::SITE], v[locations::ROOM], location)) {
        return FieldError{e->part == 0 ? locations::SITE : locations::ROOM, e->message};
      }
      // Units can be non-empty here only for a rack, because the test above refused them for other
      // kinds.
      return whole_number_field(v, locations::UNITS, 1, 100, "Units");
    }
    case ListId::Models:
      // A height starts at 1, while the counts of ports, power inputs and outlets may be 0.
      if (auto p = whole_number_field(v, models::HEIGHT, 1, 100, "Height")) return p;
      if (auto p = whole_number_field(v, models::PORTS, 0, 999, "Ports")) return p;
      if (auto p = whole_number_field(v, models::POWER_INPUTS, 0, 99, "Power Inputs")) return p;
      return whole_number_field(v, models::OUTLETS, 0, 999, "Outlets");
    case ListId::PortTypes:
      return choice_field(TableId::list(list), v, port_types::CLASS, "Network", "Class");
    case ListId::Floors:
      if (v[floors::SITE].empty()) return problem(floors::SITE, "Choose the site the floor is in");
      return resolve_site(f, v, floors::SITE);
    default:
      return std::nullopt;
  }
}

}  // namespace

// Runs the list's own rules, then requires a name, then looks for another row with the same key.
// The row number leaves the edited row out of that search.
RowProblem check_list_row(const Finder& f, ListId list, Values& v,
                          std::optional<std::uint64_t> row) {
  if (RowProblem p = list_steps(f, list, v)) return p;

  const TableSchema& schema = TableId::list(list).schema();
  const auto keys = key_fields(list);
  // The name is the last key field, after any site, room or manufacturer it belongs to, so the key
  // must have at least one field.
  const std::size_t name_field = keys.back();
  if (v[name_field].empty()) {
    return problem(name_field, "Enter the name of the " + std::string(schema.singular));
  }
  // Three is the longest key this can hold: a location fills site, room and name. The span passed
  // below covers only the filled parts, because list_row finds nothing when the count differs from
  // the list's key.
  std::array<std::string_view, 3> parts{};
  for (std::size_t k = 0; k < keys.size(); ++k) parts[k] = v[keys[k]];
  if (!f.list_row(list, std::span<const std::string_view>(parts.data(), keys.size()), row)) {
    return std::nullopt;
  }
  // The clash is already certain here; the cases choose only the field and the wording.
  switch (list) {
    case ListId::Rooms:
      return problem(rooms::NAME,
                     "The site " + v[rooms::SITE] + " already has a room called " + v[rooms::NAME]);
    case ListId::Floors:
      return problem(floors::NAME, "The site " + v[floors::SITE] + " already has a floor called " +
                                       v[floors::NAME]);
    case ListId::Models:
      return problem(models::MODEL,
                     v[models::MANUFACTURER] + " already has a model called " + v[models::MODEL]);
    case ListId::Locations:
      return problem(locations::NAME,
                     "That room already has a location called " + v[locations::NAME]);
    default:
      return problem(name_field,
                     "There is already a " + std::string(schema.singular) + " with that name");
  }
}

// A cable may end at a device the Inventory does not hold, but a port must belong to an item in
// it. The device is a reference into the row, so giving it the item's name changes the row itself.
RowProblem check_port_row(const Finder& f, Values& v, std::optional<std::uint64_t> row) {
  std::string& device = v[ports::DEVICE];
  if (device.empty()) {
    return problem(ports::DEVICE, "Enter the item the port is on (its asset tag)");
  }
  const Row* item = f.find_item(device);
  if (!item) {
    return problem(ports::DEVICE, "'" + device + "' is not in the Inventory: add the item first");
  }
  // A port typed against an item's serial number is kept under its tag.
  device = item_name(item->values);
  if (v[ports::PORT].empty()) {
    return problem(ports::PORT, "Enter the port's name, for example Gi1/0/1 or PSU1");
  }
  if (auto p = choice_field(TableId::Ports, v, ports::KIND, "Network", "Kind")) return p;
  // The search uses the rewritten device name, so a port entered under the serial number still
  // clashes with the same port recorded under the tag.
  if (f.port(device, v[ports::PORT], row)) {
    return problem(ports::PORT, device + " already has a port called " + v[ports::PORT]);
  }
  return std::nullopt;
}

}  // namespace model::detail
