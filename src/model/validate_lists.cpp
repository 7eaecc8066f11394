// The rules of the ten reference lists and of Ports.
#include <array>

#include "model/validate_internal.h"
#include "text/text.h"

namespace model::detail {

namespace {

namespace room {
constexpr std::size_t SITE = 0, NAME = 1, FLOOR = 3;
}
namespace loc {
constexpr std::size_t SITE = 0, ROOM = 1, NAME = 2, UNITS = 3, KIND = 5;
}
namespace floor_ {
constexpr std::size_t SITE = 0;
}

// A place rule that names only the site, reported at the Site field.
RowProblem resolve_site(const Finder& f, Values& v, std::size_t site_field) {
  std::string room, location;
  if (auto e = resolve_place(f, v[site_field], room, location)) {
    return FieldError{site_field, e->message};
  }
  return std::nullopt;
}

RowProblem list_steps(const Finder& f, ListId list, Values& v) {
  switch (list) {
    case ListId::Rooms: {
      if (v[room::SITE].empty()) return problem(room::SITE, "Choose the site the room is in");
      if (auto p = resolve_site(f, v, room::SITE)) return p;
      if (v[room::FLOOR].empty()) return std::nullopt;
      auto h = f.list_row(ListId::Floors, {v[room::SITE], v[room::FLOOR]});
      if (!h) {
        return problem(room::FLOOR, "Floor '" + v[room::FLOOR] + "' is not a floor of site " +
                                        v[room::SITE] +
                                        ": add it under Config > Sites > Floors first");
      }
      v[room::FLOOR] = std::string(val(h->row->values, 1));
      return std::nullopt;
    }
    case ListId::Locations: {
      if (v[loc::SITE].empty()) return problem(loc::SITE, "Choose the site the location is in");
      if (v[loc::ROOM].empty()) return problem(loc::ROOM, "Choose the room the location is in");
      if (auto p = choice_field(TableId::list(list), v, loc::KIND,
                                location_kind_from_name(v[loc::NAME]), "Kind")) {
        return p;
      }
      if (v[loc::KIND] != "Rack" && !v[loc::UNITS].empty()) {
        return problem(loc::UNITS, "Only a rack has units: leave Units empty");
      }
      std::string location;
      if (auto e = resolve_place(f, v[loc::SITE], v[loc::ROOM], location)) {
        return FieldError{e->part == 0 ? loc::SITE : loc::ROOM, e->message};
      }
      return whole_number_field(v, loc::UNITS, 1, 100, "Units");
    }
    case ListId::Models:
      if (auto p = whole_number_field(v, 3, 1, 100, "Height")) return p;
      if (auto p = whole_number_field(v, 4, 0, 999, "Ports")) return p;
      if (auto p = whole_number_field(v, 5, 0, 99, "Power Inputs")) return p;
      return whole_number_field(v, 7, 0, 999, "Outlets");
    case ListId::PortTypes:
      return choice_field(TableId::list(list), v, 1, "Network", "Class");
    case ListId::Floors:
      if (v[floor_::SITE].empty()) return problem(floor_::SITE, "Choose the site the floor is in");
      return resolve_site(f, v, floor_::SITE);
    default:
      return std::nullopt;
  }
}

}  // namespace

RowProblem check_list_row(const Finder& f, ListId list, Values& v,
                          std::optional<std::uint64_t> row) {
  if (RowProblem p = list_steps(f, list, v)) return p;

  const TableSchema& schema = TableId::list(list).schema();
  const auto keys = key_fields(list);
  const std::size_t name_field = keys.back();
  if (v[name_field].empty()) {
    return problem(name_field, "Enter the name of the " + std::string(schema.singular));
  }
  std::array<std::string_view, 3> parts{};
  for (std::size_t k = 0; k < keys.size(); ++k) parts[k] = v[keys[k]];
  if (!f.list_row(list, std::span<const std::string_view>(parts.data(), keys.size()), row)) {
    return std::nullopt;
  }
  switch (list) {
    case ListId::Rooms:
      return problem(1, "The site " + v[0] + " already has a room called " + v[1]);
    case ListId::Floors:
      return problem(1, "The site " + v[0] + " already has a floor called " + v[1]);
    case ListId::Models:
      return problem(1, v[0] + " already has a model called " + v[1]);
    case ListId::Locations:
      return problem(2, "That room already has a location called " + v[2]);
    default:
      return problem(0, "There is already a " + std::string(schema.singular) + " with that name");
  }
}

RowProblem check_port_row(const Finder& f, Values& v, std::optional<std::uint64_t> row) {
  std::string& device = v[prt::DEVICE];
  if (device.empty()) return problem(prt::DEVICE, "Enter the item the port is on (its asset tag)");
  const Row* item = f.find_item(device);
  if (!item) {
    return problem(prt::DEVICE, "'" + device + "' is not in the Inventory: add the item first");
  }
  // A port typed against an item's serial number is kept under its tag.
  device = item_name(item->values);
  if (v[prt::PORT].empty()) {
    return problem(prt::PORT, "Enter the port's name, for example Gi1/0/1 or PSU1");
  }
  if (auto p = choice_field(TableId::Ports, v, prt::KIND, "Network", "Kind")) return p;
  if (f.port(device, v[prt::PORT], row)) {
    return problem(prt::PORT, device + " already has a port called " + v[prt::PORT]);
  }
  return std::nullopt;
}

}  // namespace model::detail
