/*
 * Turns the raw table rows into folded and hashed keys, small enums and index tables, and answers
 * the name, list and port lookups over them. The Run constructor goes through the items first,
 * because connection ends and Ports rows are resolved through the item tables. Folder owns the
 * bytes behind the stored keys, so the fact vectors hold views that last no longer than the Run.
 * The index tables hold row positions, and their comparisons read the fact vectors, so a row's
 * facts must be filled in before it is inserted. The text helpers settle plain ASCII themselves
 * and leave other input to the text module.
 */
#include "checks/context.h"

#include <algorithm>
#include <cstring>

#include "model/labels.h"
#include "text/text.h"

namespace checks::detail {

namespace {

// The smallest block size in bytes; a longer text gets a block of exactly its own length.
constexpr std::size_t BLOCK = 1 << 16;

// Expects folded text, since the names compared are in lower case. Text that matches none of them
// becomes Other, which the rules can tell from Empty. The same holds for conn_state.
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

// Here Other is the listed choice "other", and unrecognised text becomes Unknown.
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

std::uint8_t page_of(model::TableId t) {
  if (t == model::TableId::Supplies) return PAGE_STOCK;
  if (t == model::TableId::Connections) return PAGE_CONNECTIONS;
  if (t.is_list()) return PAGE_LISTS;
  return PAGE_INVENTORY;
}

}  // namespace

// Blocks are only ever added, never resized, which keeps earlier views valid. With 65,530 of
// 65,536 bytes used, a text of 10 bytes starts a new block and the last 6 bytes stay unused. Both
// counters start at zero, so the first text that is not empty always makes a block before
// blocks_.back() is read.
std::string_view Folder::keep(std::string_view s) {
  if (s.empty()) return {};
  if (s.size() > cap_ - used_) {
    std::size_t size = std::max(BLOCK, s.size());
    blocks_.push_back(std::unique_ptr<char[]>(new char[size]));
    used_ = 0;
    cap_ = size;
  }
  char* at = blocks_.back().get() + used_;
  std::memcpy(at, s.data(), s.size());
  used_ += s.size();
  return {at, s.size()};
}

// One byte outside ASCII sends the whole text through text::fold_into, because such characters
// cannot be folded byte by byte.
std::string_view Folder::fold(std::string_view s) {
  for (unsigned char c : s) {
    if (c >= 0x80) {
      text::fold_into(s, scratch_);
      return keep(scratch_);
    }
  }
  // ASCII folds byte by byte to its lower case.
  std::string_view kept = keep(s);
  // Writing through the view is allowed because it points at the copy that keep has just made, not
  // at the table's own text.
  char* p = const_cast<char*>(kept.data());
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (p[i] >= 'A' && p[i] <= 'Z') p[i] = static_cast<char>(p[i] - 'A' + 'a');
  }
  return kept;
}

// A text with a byte outside ASCII is copied even if folding would not change it.
std::string_view Folder::fold_view(std::string_view s) {
  for (unsigned char c : s) {
    if (c >= 0x80 || (c >= 'A' && c <= 'Z')) return fold(s);
  }
  return s;
}

// fold uses the same scratch string for text outside ASCII, so a call to fold can end this view as
// well as another fold_temp.
std::string_view Folder::fold_temp(std::string_view s) {
  for (unsigned char c : s) {
    if (c >= 0x80) {
      text::fold_into(s, scratch_);
      return scratch_;
    }
  }
  scratch_.assign(s);
  for (char& c : scratch_) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return scratch_;
}

// The empty text gives false, and so do space, the control characters 0x09 to 0x0d and bytes from
// 0x80 up at either end. False means only that the full text routine has to decide.
bool plain_ends(std::string_view s) {
  auto plain = [](unsigned char c) { return c < 0x80 && c != ' ' && (c < 0x09 || c > 0x0d); };
  return !s.empty() && plain(s.front()) && plain(s.back());
}

// Length alone settles nothing when the ends are not plain, because surrounding spaces can make a
// short placeholder longer than three bytes.
bool is_placeholder(std::string_view s) {
  // The placeholders are at most three characters once trimmed.
  if (s.size() > 3 && plain_ends(s)) return false;
  return text::is_placeholder(s);
}

bool usable(std::string_view s) { return !s.empty() && !is_placeholder(s); }

std::optional<std::uint32_t> parse_whole(std::string_view s) {
  if (!plain_ends(s)) return text::parse_whole(s);
  // Nine digits reach at most 999,999,999, which fits in 32 bits, so the loop below cannot
  // overflow.
  if (s.size() > 9) return std::nullopt;
  std::uint32_t n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return n;
}

bool whole_from_one(std::string_view s) {
  const auto n = parse_whole(s);
  return n && *n != 0;
}

// Without a Position of at least 1 there is no span, while a missing, unreadable or zero Height
// counts as one unit. Both ends are inclusive: Position 10 with Height 4 gives 10 to 13. The
// height is held in 64 bits, so the sum does not wrap.
std::optional<model::RackSpan> rack_span(model::RowValues item) {
  const auto position = parse_whole(item[items::POSITION]);
  if (!position || *position < 1) return std::nullopt;
  std::uint64_t height = 1;
  if (const auto h = parse_whole(item[items::HEIGHT]); h && *h >= 1) height = *h;
  return model::RackSpan{*position, *position + height - 1};
}

// A plain first byte already shows that something is left after trimming, so only other texts are
// trimmed.
bool blank(std::string_view s) {
  if (s.empty()) return true;
  return !plain_ends(s) && text::trim(s).empty();
}

namespace {

// A hostname that the rules certainly accept: ASCII letters, digits and
// hyphens in parts of 1 to 63 that neither start nor end with a hyphen, at
// most 253 in all, no final dot.
bool plainly_valid_hostname(std::string_view s) {
  if (s.empty() || s.size() > 253) return false;
  // The length of the current part, which is zero at the start and just after a dot. That catches
  // a leading dot, "a..b" and a part that starts with a hyphen, while prev catches a hyphen before
  // a dot, as in "a-.b". A false result is no verdict on the name; it only passes it on to the
  // full rules.
  std::size_t part = 0;
  char prev = '.';
  for (char c : s) {
    if (c == '.') {
      if (part == 0 || prev == '-') return false;
      part = 0;
    } else {
      const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
      if (!alnum && c != '-') return false;
      if (part == 0 && c == '-') return false;
      if (++part > 63) return false;
    }
    prev = c;
  }
  return part != 0 && prev != '-';
}

// The caller must make sure that at + n lies within the text. A character that is not a digit
// gives -1, which falls below the lower limit of year, month and day alike.
int digits(std::string_view s, std::size_t at, std::size_t n) {
  int v = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return -1;
    v = v * 10 + (s[i] - '0');
  }
  return v;
}

// A date written YYYY-MM-DD that the rules certainly accept.
bool plainly_valid_date(std::string_view s) {
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
  const int y = digits(s, 0, 4), m = digits(s, 5, 2), d = digits(s, 8, 2);
  if (y < 1900 || y > 2200 || m < 1 || m > 12 || d < 1) return false;
  static constexpr int DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // 2000 and 2024 are leap years and 1900 is not, so 2024-02-29 passes with 28 + 1 days. The month
  // was checked above, which keeps the index into DAYS in range.
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return d <= DAYS[m - 1] + (m == 2 && leap ? 1 : 0);
}

}  // namespace

// Most stored hostnames and dates are plainly valid; only the others go
// through the full rules, which also word the message.
Status check_hostname(std::string_view s) {
  if (plainly_valid_hostname(s)) return Status::success();
  return text::check_hostname(s);
}

bool is_date(std::string_view s) { return plainly_valid_date(s) || text::parse_date(s).ok(); }

// Inserted values are not scanned again, so a cable ID that itself contains "{}" appears as it is.
// Surplus values are dropped, and a "{}" with no value left stays in the text.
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

// The finding carries the row's own number, row.row, and not its position in the table's vector.
void Run::add(Severity sev, model::TableId table, const model::Row& row, std::string msg) {
  out.push_back(Finding{sev, page_of(table), table, row.row, std::move(msg)});
}

// The name is the raw text and folded is its folded form. The raw one is needed because an empty
// or placeholder name must not match any item.
std::uint32_t Run::find_item(std::string_view name, const Text& folded) const {
  return usable(name) ? find_named(folded) : NO_ROW;
}

// A tag wins over a serial: if the name is the tag of item 5 and the serial of item 2, the result
// is 5.
std::uint32_t Run::find_named(const Text& folded) const {
  const std::uint32_t tagged =
      by_tag.find(folded.hash, [&](std::uint32_t i) { return items[i].tag.fold == folded.fold; });
  if (tagged != NO_ROW) return tagged;
  return by_serial.find(folded.hash,
                        [&](std::uint32_t i) { return items[i].serial.fold == folded.fold; });
}

// The hash must be combined as in the constructor: the first part's hash, then hash_parts with
// each further part in turn. Key parts that the list does not have must be empty.
std::uint32_t Run::list_row(model::ListId l, const Key3& key, std::uint64_t hash) const {
  const auto& keys = list_keys[static_cast<std::size_t>(l)];
  return list_index[static_cast<std::size_t>(l)].find(
      hash, [&](std::uint32_t i) { return keys[i] == key; });
}

std::uint32_t Run::port_row(const Key2& key, std::uint64_t hash) const {
  return port_index.find(hash, [&](std::uint32_t i) { return port_keys[i] == key; });
}

Run::Run(const model::TableSet& tables, std::vector<Finding>& findings) : t(tables), out(findings) {
  // Each pass first folds and hashes what it looks up, in row order, and then
  // probes the tables with the slots of the rows a little ahead prefetched.
  const auto& irows = t.items.rows;
  const std::size_t n_items = irows.size();
  items.resize(n_items);
  for (std::size_t i = 0; i < n_items; ++i) {
    prefetch_fields(irows, i, {items::SERIAL, items::TAG, items::STATUS});
    const auto& v = irows[i].values;
    ItemFacts& f = items[i];
    // Usability is judged on the raw text. Unusable tags and serials are still folded and stored,
    // but the pass below keeps them out of the index tables.
    f.tag_usable = usable(v[items::TAG]);
    f.serial_usable = usable(v[items::SERIAL]);
    f.tag = text(v[items::TAG]);
    f.serial = text(v[items::SERIAL]);
    f.state = item_state(folder.fold_temp(v[items::STATUS]));
  }
  by_tag = IndexTable(n_items);
  by_serial = IndexTable(n_items);
  names = IndexTable(n_items);
  for (std::uint32_t i = 0; i < n_items; ++i) {
    if (i + AHEAD < n_items) {
      const ItemFacts& a = items[i + AHEAD];
      by_tag.prefetch(a.tag.hash);
      by_serial.prefetch(a.serial.hash);
      names.prefetch(a.name_key().hash);
    }
    ItemFacts& f = items[i];
    if (f.tag_usable) {
      // Gives i itself for the first item with the tag and an earlier position for a duplicate.
      // Items without a usable tag keep NO_ROW.
      f.tag_first = by_tag.insert(f.tag.hash, i,
                                  [&](std::uint32_t j) { return items[j].tag.fold == f.tag.fold; });
    }
    if (f.serial_usable) {
      const std::uint32_t first = by_serial.insert(
          f.serial.hash, i, [&](std::uint32_t j) { return items[j].serial.fold == f.serial.fold; });
      ItemFacts& head = items[first];
      // Only the first match is recorded. If the items at positions 0, 4 and 7 share a serial,
      // item 0 gets 4 and item 7 changes nothing; if item 4 has the same row number as item 0, it
      // is passed over and item 0 gets 7.
      if (first != i && head.serial_other == NO_ROW && irows[first].row != irows[i].row) {
        head.serial_other = i;
      }
    }
    // Tags and serials share this one table, so an item known only by its serial can have as owner
    // an earlier item whose tag is the same text.
    if (const Text& key = f.name_key(); !key.fold.empty()) {
      f.name_owner = names.insert(
          key.hash, i, [&](std::uint32_t j) { return items[j].name_key().fold == key.fold; });
    }
  }

  const auto& crows = t.connections.rows;
  conns.resize(crows.size());
  std::vector<Text> devices(crows.size() * 2);
  std::vector<char> named(crows.size() * 2);  // the Device is usable as a name
  for (std::size_t c = 0; c < crows.size(); ++c) {
    prefetch_fields(crows, c,
                    {connections::STATUS, connections::DEVICE[0], connections::PORT[0],
                     connections::DEVICE[1], connections::PORT[1]});
    const auto& v = crows[c].values;
    ConnFacts& f = conns[c];
    f.state = conn_state(folder.fold_temp(v[connections::STATUS]));
    for (int e = 0; e < 2; ++e) {
      const std::string_view dev = v[connections::DEVICE[e]];
      // The ends are laid out flat: end 1 of connection 3 is at 7, and the next loop gets back to
      // it with 7 / 2 = 3 and 7 % 2 = 1.
      devices[2 * c + e] = text(dev);
      named[2 * c + e] = usable(dev);
      f.end[e].fport = folder.fold(v[connections::PORT[e]]);
      // Only emptiness counts here, so an end with a placeholder Device still has a key although
      // it never resolves to an item.
      f.end[e].has_key = !dev.empty() && !v[connections::PORT[e]].empty();
    }
  }
  for (std::size_t d = 0; d < devices.size(); ++d) {
    // Most ends name an item by its tag: the item and its folded tag are
    // fetched ahead too.
    if (d + AHEAD < devices.size()) {
      by_tag.prefetch(devices[d + AHEAD].hash);
      by_serial.prefetch(devices[d + AHEAD].hash);
    }
    if (d + NEAR < devices.size()) {
      if (auto j = by_tag.peek(devices[d + NEAR].hash); j != NO_ROW) prefetch(&items[j]);
    }
    if (d + CLOSE < devices.size()) {
      if (auto j = by_tag.peek(devices[d + CLOSE].hash); j != NO_ROW) {
        prefetch(items[j].tag.fold.data());
      }
    }
    EndFacts& end = conns[d / 2].end[d % 2];
    end.item = named[d] ? find_named(devices[d]) : NO_ROW;
    // Using the item's name key makes ends meet on one key whether they give the tag or the
    // serial: for an item with tag SW-1 and serial S9, both "sw-1" and "s9" become "sw-1". A
    // Device that names no item keeps its own folded text, so clashes on it are still found.
    const Text& key = end.item != NO_ROW ? items[end.item].name_key() : devices[d];
    end.dev_key = key.fold;
    // Must be combined in the same way as pair_hash below, or port_row could not find a
    // connection's port in port_index.
    end.key_hash = hash_parts(key.hash, hash_text(end.fport));
  }

  for (std::size_t l = 0; l < model::LIST_COUNT; ++l) {
    const auto fields = model::key_fields(static_cast<model::ListId>(l));
    const auto& rows = t.lists[l].rows;
    auto& keys = list_keys[l];
    auto& hashes = list_hashes[l];
    keys.resize(rows.size());
    hashes.resize(rows.size());
    list_index[l] = IndexTable(rows.size());
    for (std::uint32_t i = 0; i < rows.size(); ++i) {
      std::uint64_t h = 0;
      for (std::size_t k = 0; k < fields.size() && k < 3; ++k) {
        const Text part = text(rows[i].values[fields[k]]);
        keys[i][k] = part.fold;
        hashes[i][k] = part.hash;
        // The order of the parts matters, and list_row relies on the caller having built its hash
        // in this order.
        h = k == 0 ? part.hash : hash_parts(h, part.hash);
      }
      list_index[l].insert(h, i, [&](std::uint32_t j) { return keys[j] == keys[i]; });
    }
  }
  const auto& lrows = t.list(model::ListId::Locations).rows;
  location_units.resize(lrows.size());
  location_rack.resize(lrows.size());
  for (std::size_t i = 0; i < lrows.size(); ++i) {
    location_rack[i] = model::location_kind(lrows[i].values) == "Rack";
    // The entry stays without a value when Units is not a whole number, which keeps that case
    // apart from 0.
    if (auto u = parse_whole(lrows[i].values[locations::UNITS])) location_units[i] = *u;
  }

  const auto& prows = t.ports.rows;
  const std::size_t n_ports = prows.size();
  port_kinds.resize(n_ports);
  port_keys.resize(n_ports);
  port_first.resize(n_ports);
  port_owner.resize(n_ports, NO_ROW);
  // Sized by items and not by ports, because it is indexed by the owner's position in the
  // Inventory.
  has_ports.resize(n_items, 0);
  std::vector<std::uint64_t> dev_hash(n_ports), pair_hash(n_ports);
  for (std::size_t i = 0; i < n_ports; ++i) {
    prefetch_fields(prows, i, {ports::DEVICE, ports::PORT, ports::KIND});
    const auto& v = prows[i].values;
    port_kinds[i] = port_kind(folder.fold_temp(v[ports::KIND]));
    const Text dev = text(v[ports::DEVICE]);
    const Text port = text(v[ports::PORT]);
    port_keys[i] = Key2{dev.fold, port.fold};
    // The device hash is kept apart from the pair's because the owner lookup in names needs the
    // device alone.
    dev_hash[i] = dev.hash;
    pair_hash[i] = hash_parts(dev.hash, port.hash);
  }
  port_index = IndexTable(n_ports);
  for (std::uint32_t i = 0; i < n_ports; ++i) {
    if (i + AHEAD < n_ports) {
      port_index.prefetch(pair_hash[i + AHEAD]);
      names.prefetch(dev_hash[i + AHEAD]);
    }
    if (i + NEAR < n_ports) {
      if (auto j = names.peek(dev_hash[i + NEAR]); j != NO_ROW) prefetch(&items[j]);
    }
    if (i + CLOSE < n_ports) {
      if (auto j = names.peek(dev_hash[i + CLOSE]); j != NO_ROW) {
        prefetch(items[j].name_key().fold.data());
      }
    }
    const Key2& key = port_keys[i];
    port_first[i] =
        port_index.insert(pair_hash[i], i, [&](std::uint32_t j) { return port_keys[j] == key; });
    // This needs names to be complete, which the item pass has seen to. The match is on the name
    // key only, so a Ports row that gives the serial of an item with a usable tag does not match
    // that item.
    const std::uint32_t owner = names.find(
        dev_hash[i], [&](std::uint32_t j) { return items[j].name_key().fold == key.first; });
    if (owner != NO_ROW) {
      port_owner[i] = owner;
      // The owner is the first item with this name key, so later items with the same key have no
      // flag of their own and are looked up through name_owner.
      has_ports[owner] = 1;
    }
  }
}

}  // namespace checks::detail
