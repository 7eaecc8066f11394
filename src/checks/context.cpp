#include "checks/context.h"

#include <algorithm>
#include <cstring>

#include "model/labels.h"
#include "text/text.h"

namespace checks::detail {

namespace {

constexpr std::size_t BLOCK = 1 << 16;

ItemState item_state(std::string_view f) {
  if (f.empty()) return ItemState::Empty;
  if (f == "deployed") return ItemState::Deployed;
  if (f == "reserved") return ItemState::Reserved;
  if (f == "stock") return ItemState::Stock;
  if (f == "decommissioned") return ItemState::Decommissioned;
  return ItemState::Other;
}

ConnState conn_state(std::string_view f) {
  if (f.empty()) return ConnState::Empty;
  if (f == "active") return ConnState::Active;
  if (f == "planned") return ConnState::Planned;
  if (f == "spare") return ConnState::Spare;
  if (f == "disabled") return ConnState::Disabled;
  if (f == "decommissioned") return ConnState::Decommissioned;
  return ConnState::Other;
}

PortKind port_kind(std::string_view f) {
  if (f.empty()) return PortKind::Empty;
  if (f == "network") return PortKind::Network;
  if (f == "power in") return PortKind::PowerIn;
  if (f == "power out") return PortKind::PowerOut;
  if (f == "console") return PortKind::Console;
  if (f == "management") return PortKind::Management;
  if (f == "other") return PortKind::Other;
  return PortKind::Unknown;
}

bool usable(std::string_view s) { return !s.empty() && !text::is_placeholder(s); }

std::uint8_t page_of(model::TableId t) {
  if (t == model::TableId::Supplies) return PAGE_STOCK;
  if (t == model::TableId::Connections) return PAGE_CONNECTIONS;
  if (t.is_list()) return PAGE_LISTS;
  return PAGE_INVENTORY;
}

}  // namespace

std::string_view Folder::keep(std::string_view s) {
  if (s.size() > cap_ - used_) {
    std::size_t size = std::max(BLOCK, s.size());
    blocks_.push_back(std::make_unique<char[]>(size));
    used_ = 0;
    cap_ = size;
  }
  char* at = blocks_.back().get() + used_;
  std::memcpy(at, s.data(), s.size());
  used_ += s.size();
  return {at, s.size()};
}

std::string_view Folder::fold(std::string_view s) {
  bool upper = false;
  for (unsigned char c : s) {
    if (c >= 0x80) {
      text::fold_into(s, scratch_);
      return scratch_ == s ? s : keep(scratch_);
    }
    if (c >= 'A' && c <= 'Z') upper = true;
  }
  if (!upper) return s;
  // ASCII folds byte by byte to its lower case.
  scratch_.assign(s);
  for (char& c : scratch_) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return keep(scratch_);
}

std::string fill(std::string_view tmpl, std::initializer_list<std::string_view> values) {
  std::size_t size = tmpl.size();
  for (auto v : values) size += v.size();
  std::string out;
  out.reserve(size);
  auto next = values.begin();
  for (std::size_t i = 0; i < tmpl.size(); ++i) {
    if (tmpl[i] == '{' && i + 1 < tmpl.size() && tmpl[i + 1] == '}' && next != values.end()) {
      out += *next++;
      ++i;
    } else {
      out += tmpl[i];
    }
  }
  return out;
}

std::string num(std::uint64_t n) { return std::to_string(n); }

std::string label_of(model::TableId table, const model::Row& row) {
  return model::row_label(table, row.values);
}

std::string units_text(std::uint64_t first, std::uint64_t last) {
  if (first == last) return "U" + num(first);
  return "U" + num(first) + "-" + num(last);
}

void Run::add(Severity sev, model::TableId table, const model::Row& row, std::string msg) {
  out.push_back(Finding{sev, page_of(table), table, row.row, std::move(msg)});
}

std::uint32_t Run::find_item(std::string_view name, std::string_view folded) const {
  if (!usable(name)) return NO_ROW;
  if (auto it = by_tag.find(folded); it != by_tag.end()) return it->second;
  if (auto it = by_serial.find(folded); it != by_serial.end()) return it->second.first;
  return NO_ROW;
}

Run::Run(const model::TableSet& tables, std::vector<Finding>& findings)
    : t(tables), out(findings) {
  const auto& irows = t.items.rows;
  items.resize(irows.size());
  by_tag.reserve(irows.size());
  by_serial.reserve(irows.size());
  for (std::uint32_t i = 0; i < irows.size(); ++i) {
    const auto& v = irows[i].values;
    ItemFacts& f = items[i];
    f.tag_usable = usable(v[inv::TAG]);
    f.serial_usable = usable(v[inv::SERIAL]);
    f.ftag = folder.fold(v[inv::TAG]);
    f.fserial = folder.fold(v[inv::SERIAL]);
    f.name_key = f.tag_usable ? f.ftag : f.serial_usable ? f.fserial : std::string_view();
    f.state = item_state(folder.fold(v[inv::STATUS]));
    if (f.tag_usable) by_tag.emplace(f.ftag, i);
    if (f.serial_usable) {
      auto [it, fresh] = by_serial.emplace(f.fserial, std::pair{i, NO_ROW});
      if (!fresh && it->second.second == NO_ROW && irows[it->second.first].row != irows[i].row) {
        it->second.second = i;
      }
    }
  }

  const auto& crows = t.connections.rows;
  conns.resize(crows.size());
  for (std::size_t c = 0; c < crows.size(); ++c) {
    const auto& v = crows[c].values;
    ConnFacts& f = conns[c];
    f.state = conn_state(folder.fold(v[con::STATUS]));
    for (int e = 0; e < 2; ++e) {
      std::string_view dev = v[con::DEVICE[e]];
      std::string_view port = v[con::PORT[e]];
      EndFacts& end = f.end[e];
      std::string_view fdev = folder.fold(dev);
      end.fport = folder.fold(port);
      end.item = find_item(dev, fdev);
      end.dev_key = end.item != NO_ROW ? items[end.item].name_key : fdev;
      end.has_key = !dev.empty() && !port.empty();
    }
  }

  for (std::size_t l = 0; l < model::LIST_COUNT; ++l) {
    const auto fields = model::key_fields(static_cast<model::ListId>(l));
    const auto& rows = t.lists[l].rows;
    auto& keys = list_keys[l];
    keys.resize(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
      for (std::size_t k = 0; k < fields.size() && k < 3; ++k) {
        keys[i][k] = folder.fold(rows[i].values[fields[k]]);
      }
    }
  }
  auto keys_of = [&](model::ListId l) -> const auto& {
    return list_keys[static_cast<std::size_t>(l)];
  };
  const auto& skeys = keys_of(model::ListId::Sites);
  for (std::uint32_t i = 0; i < skeys.size(); ++i) sites.emplace(skeys[i][0], i);
  const auto& rkeys = keys_of(model::ListId::Rooms);
  for (std::uint32_t i = 0; i < rkeys.size(); ++i) rooms.emplace(Key2{rkeys[i][0], rkeys[i][1]}, i);
  const auto& fkeys = keys_of(model::ListId::Floors);
  for (std::uint32_t i = 0; i < fkeys.size(); ++i) {
    floors.emplace(Key2{fkeys[i][0], fkeys[i][1]}, i);
  }
  const auto& lkeys = keys_of(model::ListId::Locations);
  const auto& lrows = t.list(model::ListId::Locations).rows;
  location_units.resize(lrows.size());
  for (std::uint32_t i = 0; i < lrows.size(); ++i) {
    locations.emplace(lkeys[i], i);
    if (auto u = text::parse_whole(lrows[i].values[loc::UNITS])) location_units[i] = *u;
  }

  const auto& prows = t.ports.rows;
  port_kinds.resize(prows.size());
  port_keys.resize(prows.size());
  port_by_pair.reserve(prows.size());
  for (std::uint32_t i = 0; i < prows.size(); ++i) {
    const auto& v = prows[i].values;
    port_kinds[i] = port_kind(folder.fold(v[prt::KIND]));
    port_keys[i] = Key2{folder.fold(v[prt::DEVICE]), folder.fold(v[prt::PORT])};
    port_by_pair.emplace(port_keys[i], i);
    port_devices.insert(port_keys[i].first);
  }
}

}  // namespace checks::detail
