// The rules of Connections (cables between two ports) and of Supplies.
#include <array>

#include "model/validate_internal.h"
#include "text/text.h"

namespace model::detail {

namespace {

// Both directions count as power, whatever the case of the letters.
bool is_power(std::string_view kind) {
  return text::eq_folded(kind, "Power in") || text::eq_folded(kind, "Power out");
}

// What the ends of a connection resolved to.
struct Ends {
  // Null at an end whose device names no Inventory item.
  std::array<const Row*, 2> items{};
  // Filled only when the port was found on record; an end without a kind is left out of the power
  // rules.
  std::array<std::optional<std::string>, 2> kinds;
};

// A Port given against a device whose ports are on record must be one of
// them, and takes its spelling and Kind.
RowProblem check_end_port(const Finder& f, Values& v, int e, Ends& ends) {
  const std::string& device = v[connections::DEVICE[e]];
  // A reference into the row, so the assignment further down changes the stored port.
  std::string& port = v[connections::PORT[e]];
  if (device.empty() || port.empty()) return std::nullopt;
  const Row* item = f.find_item(device);
  if (!item) return std::nullopt;
  const std::string name = item_name(item->values);
  // One recorded port is enough to make the list binding. A device with none on record accepts any
  // port text.
  if (!f.has_ports(name)) return std::nullopt;
  auto recorded = f.port(name, port);
  if (!recorded) {
    return problem(connections::PORT[e],
                   device + " has no port " + port +
                       " on record: pick one of its ports (Ctrl-N lists them), or "
                       "add it on Connections: Ports");
  }
  // A port typed as "gi1/0/1" becomes "Gi1/0/1" if it is recorded that way. The Kind saved next is
  // what check_power works from.
  port = std::string(val(recorded->row->values, ports::PORT));
  ends.kinds[e] = std::string(val(recorded->row->values, ports::KIND));
  return std::nullopt;
}

// Works from the kinds that check_end_port filled in, so it must run after both ends. A Power
// cable may not touch a known port of another kind, and a cable of another type may not touch a
// known power port.
RowProblem check_power(Values& v, const Ends& ends) {
  const auto& ka = ends.kinds[0];
  const auto& kb = ends.kinds[1];
  std::string& type = v[connections::TYPE];
  // One known power end is enough to set an empty Type, and the row then has to pass the Power
  // rules below. With Power out at one end and a network port at the other, the network port is
  // refused.
  if (type.empty() && ((ka && is_power(*ka)) || (kb && is_power(*kb)))) type = "Power";
  if (text::eq_folded(type, "Power")) {
    for (int e = 0; e < 2; ++e) {
      const auto& k = ends.kinds[e];
      if (k && !is_power(*k)) {
        return problem(connections::PORT[e], v[connections::PORT[e]] + " is a " + *k +
                                                 " port; a Power cable joins a Power in port to a "
                                                 "Power out port");
      }
    }
    // Both kinds are power kinds by now, so equal ones mean two inputs or two outputs. If either
    // kind is unknown the pair is accepted.
    if (ka && kb && text::eq_folded(*ka, *kb)) {
      return problem(connections::PORT[1],
                     "Both ends are " + *ka +
                         " ports; a power cable joins a Power in port to a Power "
                         "out port");
    }
    return std::nullopt;
  }
  // An empty Type that reaches this loop has no known power end, so only a Type that was given can
  // fail here.
  for (int e = 0; e < 2; ++e) {
    const auto& k = ends.kinds[e];
    if (k && is_power(*k)) {
      return problem(connections::TYPE,
                     v[connections::PORT[e]] + " is a " + *k + " port: set Type to Power");
    }
  }
  return std::nullopt;
}

// The first live connection other than this one on the port of end e. Besides
// the device as given, an end recorded against the item's serial number
// holds the same port, as long as that serial names this very item.
std::optional<Hit> port_taken(const Finder& f, const Values& v, int e, const Ends& ends,
                              std::optional<std::uint64_t> row) {
  const std::string& device = v[connections::DEVICE[e]];
  const std::string& port = v[connections::PORT[e]];
  if (device.empty() || port.empty()) return std::nullopt;
  const auto by_name = f.live_end(device, port, row);
  std::optional<Hit> by_serial;
  if (const Row* item = ends.items[e]) {
    const std::string_view serial = val(item->values, items::SERIAL);
    // A placeholder serial may stand on many items and so identifies none of them.
    if (is_usable_name(serial)) {
      by_serial = f.live_end(serial, port, row);
      // find_item tries tags before serials, so this serial may be the tag of a different item.
      // The cable then belongs to that item, and the hit is dropped.
      const Row* named = by_serial ? f.find_item(serial) : nullptr;
      if (!named || named->row != item->row) by_serial.reset();
    }
  }
  // The hit is returned by value because h points at a local of this function.
  if (const Hit* h = earliest({&by_name, &by_serial})) return *h;
  return std::nullopt;
}

}  // namespace

// Devices are resolved before ports, and ports before power and use, since each step reads what
// the one before wrote into v or ends. The row number keeps an edited connection from clashing
// with its stored self.
RowProblem check_connection_row(const Finder& f, Values& v, std::optional<std::uint64_t> row) {
  if (v[connections::CABLE_ID].empty() && v[connections::DEVICE[0]].empty() &&
      v[connections::DEVICE[1]].empty()) {
    return problem(connections::CABLE_ID, "Enter a Cable ID, or the device at one end or both");
  }
  // An empty Status is allowed and stays empty.
  if (!v[connections::STATUS].empty()) {
    if (auto p = choice_field(TableId::Connections, v, connections::STATUS, "", "Status")) return p;
  }
  Ends ends;
  // A device that names no item is kept as typed: cables may end at
  // equipment the Inventory does not hold.
  for (int e = 0; e < 2; ++e) {
    ends.items[e] = f.find_item(v[connections::DEVICE[e]]);
    // A device typed by its serial number takes the item's name here, so the comparisons below see
    // one spelling for one item.
    if (ends.items[e]) v[connections::DEVICE[e]] = item_name(ends.items[e]->values);
  }
  const auto key_a = pair_key(v[connections::DEVICE[0]], v[connections::PORT[0]]);
  const auto key_b = pair_key(v[connections::DEVICE[1]], v[connections::PORT[1]]);
  // Ends without a key are not compared, so a cable with incomplete ends is not mistaken for a
  // loop onto one port.
  if (key_a && key_b && *key_a == *key_b) {
    return problem(connections::PORT[1], "Both ends of the cable are the same port");
  }
  for (int e = 0; e < 2; ++e) {
    if (auto p = check_end_port(f, v, e, ends)) return p;
  }
  if (auto p = check_power(v, ends)) return p;

  const std::optional<Hit> none;
  const auto same_id = f.cable(v[connections::CABLE_ID], row);
  // An idle connection claims no port, yet its Cable ID must still be unique, so only the port
  // lookups depend on this.
  const bool live = !idle_connection(v[connections::STATUS]);
  const auto taken_a = live ? port_taken(f, v, 0, ends, row) : none;
  const auto taken_b = live ? port_taken(f, v, 1, ends, row) : none;
  const Hit* h = earliest({&same_id, &taken_a, &taken_b});
  if (!h) return std::nullopt;
  // When one row shares both the ID and a port, the ID is reported.
  if (same_id && same_id->pos == h->pos) {
    return problem(connections::CABLE_ID, "That Cable ID is already in use by another connection");
  }
  // The ID is ruled out, so if end 0 did not supply h, end 1 did. If one row holds both ports, end
  // 0 is named.
  const int e = taken_a && taken_a->pos == h->pos ? 0 : 1;
  return problem(connections::PORT[e], "Port " + v[connections::PORT[e]] + " on " +
                                           v[connections::DEVICE[e]] + " is already used by " +
                                           row_label(TableId::Connections, h->row->values));
}

// Quantity is required while Minimum may be empty. Both are written back as plain decimal text
// from the parsed number.
RowProblem check_supply_row(const Finder& f, Values& v, std::optional<std::uint64_t> row) {
  if (v[supplies::ITEM].empty()) return problem(supplies::ITEM, "Enter what the supply is");
  // The category decides which Class is handed to choice_field for a row that gives none.
  const std::string_view empty_class =
      text::names_cable(v[supplies::CATEGORY]) ? "Cable" : "Supply";
  if (auto p = choice_field(TableId::Supplies, v, supplies::CLASS, empty_class, "Class")) return p;
  const auto quantity = text::parse_whole(v[supplies::QUANTITY]);
  if (!quantity) {
    return problem(supplies::QUANTITY,
                   "Quantity must be a whole number, like 12 (use 0 if you have none)");
  }
  v[supplies::QUANTITY] = std::to_string(*quantity);
  if (!v[supplies::MINIMUM].empty()) {
    const auto minimum = text::parse_whole(v[supplies::MINIMUM]);
    if (!minimum) return problem(supplies::MINIMUM, "Minimum Qty must be a whole number, or empty");
    v[supplies::MINIMUM] = std::to_string(*minimum);
  }
  // Only item, part, spec, connector, color and length are compared, so a line that differs just
  // in its location still counts as a duplicate.
  if (f.supply_like(v, row)) {
    return problem(supplies::ITEM,
                   "A supply line like this already exists: change its quantity instead");
  }
  return std::nullopt;
}

}  // namespace model::detail
