// Rules over the Supplies (quantities and low stock) and the Ports (whose
// device they are on, names twice on one device, their kind).
#include "checks/context.h"
#include "text/text.h"

namespace checks::detail {

using model::TableId;

void check_supplies(Run& r) {
  for (const auto& row : r.t.supplies.rows) {
    const auto& v = row.values;
    LazyLabel lab(TableId::Supplies, row);
    const std::string_view qty = v[supplies::QUANTITY];
    const std::string_view min = v[supplies::MINIMUM];
    const auto q = parse_whole(qty);
    // Blank is tested before the failed parse, so that a missing quantity and an unreadable one
    // get different messages.
    if (blank(qty)) {
      r.add(Severity::Alert, TableId::Supplies, row,
            fill("{}: no quantity recorded; it is counted as 0", {lab()}));
    } else if (!q) {
      r.add(Severity::Alert, TableId::Supplies, row,
            fill("{}: the quantity '{}' is not a whole number; it is counted as 0", {lab(), qty}));
    }
    const auto m = parse_whole(min);
    if (!blank(min) && !m) {
      r.add(
          Severity::Note, TableId::Supplies, row,
          fill("{}: the minimum '{}' is not a whole number; no minimum is applied", {lab(), min}));
    }
    // A quantity that could not be read has had its alert above and gets no second one about low
    // stock. A minimum of 0 switches the comparison off, even for a quantity of 0.
    if (!q || !m || *m == 0) continue;
    if (*q == 0) {
      // With a minimum of 5, a quantity of 0 lands here, 1 to 5 in the branch below, and 6 gives
      // no message.
      r.add(Severity::Alert, TableId::Supplies, row,
            fill("{}: out of stock (minimum {})", {lab(), num(*m)}));
    } else if (*q <= *m) {
      r.add(Severity::Alert, TableId::Supplies, row,
            fill("{}: {} on hand, at or below the minimum of {}", {lab(), num(*q), num(*m)}));
    }
  }
}

// port_keys, port_owner, port_first and port_kinds are read by row index, so they must be filled
// for every Ports row before this runs.
void check_ports(Run& r) {
  const auto& irows = r.t.items.rows;
  const auto& rows = r.t.ports.rows;
  for (std::uint32_t i = 0; i < rows.size(); ++i) {
    const auto& row = rows[i];
    const auto& v = row.values;
    const std::string_view dev = v[ports::DEVICE];
    const std::string_view port = v[ports::PORT];
    const Key2& key = r.port_keys[i];
    if (r.port_owner[i] == NO_ROW) {
      // The port has no owner, so its device is looked up once more through find_item. A hit is
      // reported as a device named by its serial number, a miss as one that is not in the
      // Inventory.
      const std::uint32_t item = r.find_item(dev, Text{key.first, hash_text(key.first)});
      if (item != NO_ROW) {
        const ItemFacts& f = r.items[item];
        const auto& iv = irows[item].values;
        // The message names the item by its tag if that is usable, else by its serial, else by an
        // empty text.
        std::string_view name = f.tag_usable      ? std::string_view(iv[items::TAG])
                                : f.serial_usable ? std::string_view(iv[items::SERIAL])
                                                  : std::string_view();
        r.add(Severity::Alert, TableId::Ports, row,
              fill("Port {}: its device '{}' is the serial number of {}; a port names its item "
                   "by the asset tag",
                   {port, dev, name}));
      } else {
        r.add(Severity::Alert, TableId::Ports, row,
              fill("Port {}: its device '{}' is not in the Inventory", {port, dev}));
      }
    }
    // This does not depend on the owner: two equal ports on an unknown device are reported too.
    // Only the later one gets the error, as the first row points to itself.
    if (r.port_first[i] != i) {
      r.add(Severity::Error, TableId::Ports, row, fill("{} has two ports called {}", {dev, port}));
    }
    if (r.port_kinds[i] == PortKind::Unknown) {
      r.add(Severity::Note, TableId::Ports, row,
            fill("{} {}: Kind '{}' is not one of the choices", {dev, port, v[ports::KIND]}));
    }
  }
}

}  // namespace checks::detail
