// Rules over the Connections: cable names and ports in use, the devices at
// both ends, and the ports those ends name.
#include "checks/context.h"
#include "text/text.h"

namespace checks::detail {

namespace {

using model::TableId;

// Indexed by the end number e, like ConnFacts::end and the DEVICE, PORT and SERIAL field pairs, so
// all of them have to keep the same order of ends.
constexpr std::string_view END_NAME[2] = {"A", "B"};

}  // namespace

// Each row is compared only with the rows before it, so a clash is reported on the later row and
// the first user of a port or cable ID gets no message. If live connections 0, 3 and 5 share a
// port through one end each, row 3 gets one port message and row 5 gets two.
void check_connections_first(Run& r) {
  const auto& rows = r.t.connections.rows;
  const std::size_t n = rows.size();
  // All IDs are folded and hashed before the main pass, because that pass prefetches with the
  // hashes of rows it has not reached yet. An empty ID keeps a default Text and is never inserted,
  // so rows without an ID do not count as duplicates of each other.
  std::vector<Text> ids(n);
  for (std::size_t c = 0; c < n; ++c) {
    prefetch_fields(rows, c, {connections::CABLE_ID});
    if (!rows[c].values[connections::CABLE_ID].empty()) {
      ids[c] = r.text(rows[c].values[connections::CABLE_ID]);
    }
  }
  IndexTable cable_ids(n);
  // Every port in use (an end key) has a chain of the live connections listed
  // under it so far, in the order they were listed, linked through uses.
  struct Use {
    std::uint32_t conn;
    std::uint32_t next;
  };
  std::vector<Use> uses;
  struct Chain {
    // Points into r.conns, which must not be resized while the chains are in use.
    const EndFacts* end;  // whose key the chain is listed under
    std::uint32_t first, last;
  };
  std::vector<Chain> chains;
  // Each connection can bring in at most two different ports, one per end.
  IndexTable in_use(n * 2);
  // Appends c at the tail of the chain for this end's key. The insert offers the next free chain
  // number: getting that number back means the key is new and its Chain must be pushed at once,
  // since later comparisons read chains by that number. Any other number is an existing chain,
  // whose last use is linked on to the new one.
  auto list_under = [&](const EndFacts& end, std::uint32_t c) {
    const auto at = static_cast<std::uint32_t>(uses.size());
    uses.push_back(Use{c, NO_ROW});
    const auto next = static_cast<std::uint32_t>(chains.size());
    const std::uint32_t k = in_use.insert(
        end.key_hash, next, [&](std::uint32_t j) { return chains[j].end->key() == end.key(); });
    if (k == next) {
      chains.push_back(Chain{&end, at, at});
    } else {
      uses[chains[k].last].next = at;
      chains[k].last = at;
    }
  };
  // Connection labels, made once however many pairs name a connection.
  std::vector<std::string> labels(rows.size());
  auto label = [&](std::uint32_t c) -> const std::string& {
    // An empty string marks a label that is not made yet. The vector never grows after this point,
    // so the references stay good while one message uses two labels together.
    if (labels[c].empty()) labels[c] = label_of(TableId::Connections, rows[c]);
    return labels[c];
  };

  for (std::uint32_t c = 0; c < n; ++c) {
    if (c + AHEAD < n) {
      cable_ids.prefetch(ids[c + AHEAD].hash);
      in_use.prefetch(r.conns[c + AHEAD].end[0].key_hash);
      in_use.prefetch(r.conns[c + AHEAD].end[1].key_hash);
    }
    const auto& row = rows[c];
    const auto& v = row.values;
    const ConnFacts& f = r.conns[c];

    const std::string_view id = v[connections::CABLE_ID];
    // The insert gives back the row that already holds the ID, or c itself when the ID is new.
    // This runs before the test for live connections, so a spare or decommissioned cable still
    // takes up its ID.
    if (!id.empty() && cable_ids.insert(ids[c].hash, c, [&](std::uint32_t j) {
          return ids[j].fold == ids[c].fold;
        }) != c) {
      r.add(Severity::Error, TableId::Connections, row,
            fill("Cable ID {} is used by more than one connection", {id}));
    }
    if (f.state == ConnState::Other) {
      r.add(Severity::Note, TableId::Connections, row,
            fill("{}: Status '{}' is not one of the choices; it is treated as in service",
                 {label(c), v[connections::STATUS]}));
    }
    // Both keys must be present, otherwise two ends left blank would count as the same port.
    const bool same = f.end[0].has_key && f.end[1].has_key && f.end[0].key() == f.end[1].key();
    if (same) {
      r.add(Severity::Error, TableId::Connections, row,
            fill("{}: both ends are the same port", {label(c)}));
    }
    // Only spare, disabled and decommissioned connections leave their ports free. Those with an
    // empty, planned or unrecognised Status go on to occupy them.
    if (!f.live()) continue;
    // Both ends are looked up before either is listed, so a connection never finds itself in a
    // chain.
    for (int e = 0; e < 2; ++e) {
      if (!f.end[e].has_key) continue;
      const EndFacts& end = f.end[e];
      const std::uint32_t k = in_use.find(
          end.key_hash, [&](std::uint32_t j) { return chains[j].end->key() == end.key(); });
      if (k == NO_ROW) continue;
      for (std::uint32_t u = chains[k].first; u != NO_ROW; u = uses[u].next) {
        r.add(Severity::Error, TableId::Connections, row,
              fill("Port {} on {} is used by {} and by {} ({} end)",
                   {v[connections::PORT[e]], v[connections::DEVICE[e]], label(uses[u].conn),
                    label(c), END_NAME[e]}));
      }
    }
    // When both ends are the same port the connection is listed once. A second entry in the same
    // chain would make each later user of that port report it twice.
    if (f.end[0].has_key) list_under(f.end[0], c);
    if (f.end[1].has_key && !same) list_under(f.end[1], c);
  }
}

// Judges each end on its own against the item that the Run constructor resolved for it. An empty
// Device or one without an item ends the checks for that end, because the status and serial tests
// need an Inventory row.
void check_connection_devices(Run& r) {
  const auto& rows = r.t.connections.rows;
  const auto& irows = r.t.items.rows;
  for (std::uint32_t c = 0; c < rows.size(); ++c) {
    prefetch_fields(rows, c, {connections::SERIAL[0], connections::SERIAL[1]});
    const auto& row = rows[c];
    const auto& v = row.values;
    const ConnFacts& f = r.conns[c];
    const bool active = f.state == ConnState::Active;
    LazyLabel lab(TableId::Connections, row);
    for (int e = 0; e < 2; ++e) {
      const std::string_view dev = v[connections::DEVICE[e]];
      // One message per end at most: when Device and Port are both empty, only the device is named
      // as missing.
      if (active && (dev.empty() || v[connections::PORT[e]].empty())) {
        r.add(Severity::Alert, TableId::Connections, row,
              fill("{} is Active but its {} end has no {}",
                   {lab(), END_NAME[e], dev.empty() ? "device" : "port"}));
      }
      if (dev.empty()) continue;
      const std::uint32_t item = f.end[e].item;
      if (item == NO_ROW) {
        r.add(Severity::Alert, TableId::Connections, row,
              fill("{}: {} device '{}' is not in the Inventory", {lab(), END_NAME[e], dev}));
        continue;
      }
      const ItemState state = r.items[item].state;
      // Items with an empty, deployed or unrecognised Status pass without a message. Reserved
      // shares the wording "in stock" with Stock.
      if (active && (state == ItemState::Stock || state == ItemState::Reserved ||
                     state == ItemState::Decommissioned)) {
        r.add(Severity::Alert, TableId::Connections, row,
              fill("{} is Active but its {} device '{}' is {}, not deployed",
                   {lab(), END_NAME[e], dev,
                    state == ItemState::Decommissioned ? "decommissioned" : "in stock"}));
      }
      const std::string_view serial = v[connections::SERIAL[e]];
      const std::string_view known = irows[item].values[items::SERIAL];
      // An empty or placeholder serial on either side says nothing, so it is not compared. The
      // comparison ignores case: "ab12" matches "AB12". fold_temp will do for the left side
      // because its result is used at once, while the right side is a view kept for the whole run.
      if (!serial.empty() && !known.empty() && !is_placeholder(serial) && !is_placeholder(known) &&
          r.folder.fold_temp(serial) != r.items[item].serial.fold) {
        r.add(Severity::Alert, TableId::Connections, row,
              fill("{}: {} serial {} differs from {} in the Inventory",
                   {lab(), END_NAME[e], serial, known}));
      }
    }
  }
}

void check_connection_ports(Run& r) {
  const auto& rows = r.t.connections.rows;
  const auto& prows = r.t.ports.rows;
  const std::size_t n = rows.size();
  for (std::uint32_t c = 0; c < n; ++c) {
    for (int e = 0; e < 2; ++e) {
      // The three steps build on one another: first the index slot, then the key record that the
      // slot leads to, then the text behind that record. The peeked rows serve only to prefetch;
      // the real lookup is port_row below.
      if (c + AHEAD < n) r.port_index.prefetch(r.conns[c + AHEAD].end[e].key_hash);
      if (c + NEAR < n) {
        if (auto j = r.port_index.peek(r.conns[c + NEAR].end[e].key_hash); j != NO_ROW) {
          prefetch(&r.port_keys[j]);
        }
      }
      if (c + CLOSE < n) {
        if (auto j = r.port_index.peek(r.conns[c + CLOSE].end[e].key_hash); j != NO_ROW) {
          prefetch(r.port_keys[j].first.data());
          prefetch(r.port_keys[j].second.data());
        }
      }
    }
    const auto& row = rows[c];
    const auto& v = row.values;
    const ConnFacts& f = r.conns[c];
    const std::string_view type = v[connections::TYPE];
    const bool power_cable = text::eq_folded(type, "Power");
    LazyLabel lab(TableId::Connections, row);
    // An end stays at NO_ROW unless its port is on record, which keeps the comparison of both ends
    // below from running on half the facts.
    std::uint32_t found[2] = {NO_ROW, NO_ROW};
    for (int e = 0; e < 2; ++e) {
      const EndFacts& end = f.end[e];
      if (v[connections::PORT[e]].empty() || end.item == NO_ROW) continue;
      // The flag is kept on the first item with a given name key, so it is read through name_owner
      // and not through the item itself. A device without any Ports rows is passed over, so its
      // ends get no note about missing ports.
      if (!r.has_ports[r.items[end.item].name_owner]) continue;
      const std::uint32_t port = r.port_row(end.key(), end.key_hash);
      if (port == NO_ROW) {
        r.add(Severity::Note, TableId::Connections, row,
              fill("{}: {} has no port {} on record ({} end); P on Ports makes the missing ones",
                   {lab(), v[connections::DEVICE[e]], v[connections::PORT[e]], END_NAME[e]}));
        continue;
      }
      found[e] = port;
      const PortKind kind = r.port_kinds[port];
      const bool power_port = kind == PortKind::PowerIn || kind == PortKind::PowerOut;
      // Reports a mismatch either way: a Power In port on a data cable, or a console port on a
      // Power cable. An empty or unrecognised kind counts as not power, and so does an empty cable
      // Type, which the message calls "data".
      if (power_port != power_cable) {
        r.add(Severity::Alert, TableId::Connections, row,
              fill("{}: {} {} is a {} port on a {} cable",
                   {lab(), v[connections::DEVICE[e]], v[connections::PORT[e]],
                    prows[port].values[ports::KIND],
                    type.empty() ? std::string_view("data") : std::string_view(type)}));
      }
    }
    // Power In to Power Out is the pairing that passes. Two ends of the same non-power kind are
    // left out here, since each has already had its own message above.
    if (power_cable && found[0] != NO_ROW && found[1] != NO_ROW) {
      const PortKind a = r.port_kinds[found[0]];
      if (a == r.port_kinds[found[1]] && (a == PortKind::PowerIn || a == PortKind::PowerOut)) {
        r.add(Severity::Alert, TableId::Connections, row,
              fill("{}: both ends are {} ports", {lab(), prows[found[0]].values[ports::KIND]}));
      }
    }
  }
}

}  // namespace checks::detail
