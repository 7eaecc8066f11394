#include "model/labels.h"

#include <array>

#include "model/field_index.h"
#include "text/text.h"

namespace model {

namespace {

using namespace fields;

constexpr std::string_view BLANK = "(blank)";
constexpr std::string_view RACK = "Rack";
constexpr std::array<std::string_view, 5> LOCATION_KINDS = {"Rack", "Shelf", "Desk", "Bin",
                                                            "Closet"};

std::string or_blank(std::string_view s) { return s.empty() ? std::string(BLANK) : std::string(s); }

// An item's usable tag, else its usable serial, else empty: the name its
// ports and cables carry.
std::string_view usable_item_name(RowValues item) {
  if (is_usable_name(val(item, items::TAG))) return val(item, items::TAG);
  if (is_usable_name(val(item, items::SERIAL))) return val(item, items::SERIAL);
  return {};
}

// Returns the spelling of the table, not that of the caller: "rack" gives "Rack". Callers can
// therefore compare with == and keep the view after word is gone.
std::optional<std::string_view> kind_named(std::string_view word) {
  for (std::string_view k : LOCATION_KINDS) {
    if (text::eq_folded(word, k)) return k;
  }
  return std::nullopt;
}

// One UTF-8 code point at s[i]: its value and length. A malformed byte reads
// as itself with length 1, so it never counts as white space.
std::pair<char32_t, std::size_t> decode(std::string_view s, std::size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  // The leading bits of the first byte give the length: 0xC3 >> 5 is 6, so two bytes; 0xE2 >> 4 is
  // 0xE, so three. A byte that cannot start a sequence gives 0.
  std::size_t n = b < 0x80           ? 1
                  : (b >> 5) == 0x6  ? 2
                  : (b >> 4) == 0xE  ? 3
                  : (b >> 3) == 0x1E ? 4
                                     : 0;
  // A bad start or a sequence cut off by the end still has length 1, so a loop that adds the
  // length always moves on.
  if (n == 0 || i + n > s.size()) return {0xFFFD, 1};
  if (n == 1) return {b, 1};
  // The mask keeps the value bits of the first byte: 0x1F for two bytes, 0x0F for three, 0x07 for
  // four. E2 80 83 starts as 2, becomes 0x80 and ends as 0x2003, a white space.
  char32_t cp = b & (0x7F >> n);
  for (std::size_t k = 1; k < n; ++k) {
    const auto c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) return {0xFFFD, 1};
    cp = (cp << 6) | (c & 0x3F);
  }
  return {cp, n};
}

// Appends one already folded part of a composed key.
void append_folded(std::string& key, std::string_view folded) {
  // The length in front keeps the parts apart: without it "ab" with "c" and "a" with "bc" would
  // give the same key.
  const auto n = static_cast<std::uint32_t>(folded.size());
  for (int shift = 0; shift < 32; shift += 8) key.push_back(static_cast<char>((n >> shift) & 0xFF));
  key += folded;
}

// Positions are stored in 32 bits, which holds for tables of fewer than 2^32 rows.
constexpr std::uint32_t to_u32(std::size_t pos) { return static_cast<std::uint32_t>(pos); }

}  // namespace

// Any other status counts as in service, an empty one included.
bool out_of_service(std::string_view status) {
  return text::eq_folded(status, "Stock") || text::eq_folded(status, "Reserved") ||
         text::eq_folded(status, "Decommissioned");
}

// Not the same list as for items: "Stock" and "Reserved" do not make a connection idle, and an
// empty status leaves it live.
bool idle_connection(std::string_view status) {
  return text::eq_folded(status, "Decommissioned") || text::eq_folded(status, "Spare") ||
         text::eq_folded(status, "Disabled");
}

// ---------------------------------------------------------------- labels

bool is_usable_name(std::string_view s) { return !s.empty() && !text::is_placeholder(s); }

// A row without the fields that name it reads "(blank)". For places and models the name itself is
// required: a room with only its site filled in is still blank.
std::string row_label(TableId table, RowValues v) {
  if (table.is_list()) {
    switch (table.list_id()) {
      case ListId::Rooms:
      case ListId::Floors:
        // Floors are read with the field numbers of Rooms, so the build must fail if the two
        // layouts ever part.
        static_assert(rooms::SITE == floors::SITE && rooms::NAME == floors::NAME);
        if (val(v, rooms::NAME).empty()) return std::string(BLANK);
        return place_text2(val(v, rooms::SITE), val(v, rooms::NAME));
      case ListId::Locations:
        if (val(v, locations::NAME).empty()) return std::string(BLANK);
        return place_text3(val(v, locations::SITE), val(v, locations::ROOM),
                           val(v, locations::NAME));
      case ListId::Models:
        if (val(v, models::MODEL).empty()) return std::string(BLANK);
        return join_words(val(v, models::MANUFACTURER), val(v, models::MODEL));
      default:
        // The lists named by one field alone.
        return or_blank(val(v, key_fields(table.list_id()).front()));
    }
  }
  if (table == TableId::Items) {
    const std::string_view tag = val(v, items::TAG), serial = val(v, items::SERIAL);
    if (is_usable_name(tag)) return std::string(tag);
    if (is_usable_name(serial)) return std::string(serial);
    // The model comes before an unusable tag: a placeholder tag with model "X200" reads "X200",
    // and the placeholder is shown only when there is no model either.
    if (!val(v, items::MODEL).empty()) return std::string(val(v, items::MODEL));
    if (!tag.empty()) return std::string(tag);
    return or_blank(serial);
  }
  if (table == TableId::Connections) {
    if (!val(v, connections::CABLE_ID).empty()) return std::string(val(v, connections::CABLE_ID));
    const std::string_view a = val(v, connections::A_DEVICE), b = val(v, connections::B_DEVICE);
    if (a.empty() && b.empty()) return std::string(BLANK);
    // A cable with one known end still shows both sides, as in "SW1 <-> -".
    std::string out(a.empty() ? "-" : a);
    out += " <-> ";
    out += b.empty() ? "-" : b;
    return out;
  }
  if (table == TableId::Supplies) {
    // The part stands in for a missing item. Color and length follow in brackets, as in "Patch
    // cable (Blue, 2 m)", and the brackets are left out when both are empty.
    std::string out = !val(v, supplies::ITEM).empty() ? std::string(val(v, supplies::ITEM))
                                                      : or_blank(val(v, supplies::PART));
    const std::string details =
        text::join_present(", ", {val(v, supplies::COLOR), val(v, supplies::LENGTH)});
    if (!details.empty()) {
      out += " (";
      out += details;
      out += ')';
    }
    return out;
  }
  if (table == TableId::Ports) {
    if (val(v, ports::PORT).empty()) return std::string(BLANK);
    return join_words(val(v, ports::DEVICE), val(v, ports::PORT));
  }
  if (table == TableId::History) return or_blank(val(v, history::RECORD));
  return std::string(BLANK);
}

// Unlike row_label this does not fall back to the model. With no usable name it gives the tag as
// it stands, which may be a placeholder or empty.
std::string item_name(RowValues item) {
  const std::string_view name = usable_item_name(item);
  return std::string(name.empty() ? val(item, items::TAG) : name);
}

std::optional<std::string> pair_key(std::string_view a, std::string_view b) {
  // A pair with a missing half has no key, so that two incomplete pairs cannot match each other.
  if (a.empty() || b.empty()) return std::nullopt;
  std::string key = text::fold(a);
  // The separator keeps "ab" with "c" apart from "a" with "bc", for texts that do not contain this
  // byte.
  key += '\x01';
  key += text::fold(b);
  return key;
}

std::string place_text2(std::string_view a, std::string_view b) {
  return text::join_present(" / ", {a, b});
}

std::string place_text3(std::string_view a, std::string_view b, std::string_view c) {
  return text::join_present(" / ", {a, b, c});
}

std::string join_words(std::string_view a, std::string_view b) {
  return text::join_present(" ", {a, b});
}

// The Kind field wins when it holds one of the known kinds; an empty or unknown one leaves the
// choice to the name.
std::string_view location_kind(RowValues location) {
  if (auto k = kind_named(text::trim(val(location, locations::KIND)))) return *k;
  return location_kind_from_name(val(location, locations::NAME));
}

// Only the first word counts, and it must be a kind by itself: "Shelf 3" is a Shelf, but "Shelf3"
// matches nothing and becomes a Rack, as does an empty name.
std::string_view location_kind_from_name(std::string_view name) {
  std::size_t i = 0;
  while (i < name.size()) {
    // Read by code point, because a white space outside ASCII takes several bytes.
    auto [cp, n] = decode(name, i);
    if (!text::is_white_space(cp)) break;
    i += n;
  }
  std::size_t end = i;
  while (end < name.size()) {
    auto [cp, n] = decode(name, end);
    if (text::is_white_space(cp)) break;
    end += n;
  }
  if (auto k = kind_named(name.substr(i, end - i))) return *k;
  return RACK;
}

std::optional<RackSpan> rack_span(RowValues item) {
  const auto position = text::parse_whole(val(item, items::POSITION));
  // Without a whole position of at least 1 the item fills no units, and callers get no span.
  if (!position || *position < 1) return std::nullopt;
  std::uint64_t height = 1;
  // A height that is missing, unreadable or 0 counts as one unit.
  if (auto h = text::parse_whole(val(item, items::HEIGHT)); h && *h >= 1) height = *h;
  // Both ends belong to the span: position 10 with height 4 gives 10..13.
  return RackSpan{*position, *position + height - 1};
}

// Compares place and status only; whether the units overlap is a separate question. The empty test
// on a covers b as well, since their locations must match.
bool occupies_rack(RowValues a, RowValues b) {
  return !val(a, items::LOCATION).empty() &&
         text::eq_folded(val(a, items::SITE), val(b, items::SITE)) &&
         text::eq_folded(val(a, items::ROOM), val(b, items::ROOM)) &&
         text::eq_folded(val(a, items::LOCATION), val(b, items::LOCATION)) &&
         !out_of_service(val(a, items::STATUS)) && !out_of_service(val(b, items::STATUS));
}

// ------------------------------------------------- lookups without an index

const Row* find_item(const TableSet& tables, std::string_view name) {
  if (!is_usable_name(name)) return nullptr;
  const std::string wanted = text::fold(name);
  std::string scratch;
  auto matches = [&](std::string_view value) {
    if (!is_usable_name(value)) return false;
    text::fold_into(value, scratch);
    return scratch == wanted;
  };
  // Tags are searched through the whole table before any serial. If row 1 has serial "X1" and row
  // 2 has tag "X1", the answer for "X1" is row 2.
  for (const Row& r : tables.items.rows) {
    if (matches(val(r.values, items::TAG))) return &r;
  }
  for (const Row& r : tables.items.rows) {
    if (matches(val(r.values, items::SERIAL))) return &r;
  }
  return nullptr;
}

std::vector<const Row*> ports_of_item(const TableSet& tables, RowValues item) {
  std::vector<const Row*> out;
  const std::string_view name = usable_item_name(item);
  // Without this return the empty name would match the ports whose Device is empty.
  if (name.empty()) return out;
  const std::string wanted = text::fold(name);
  std::string scratch;
  for (const Row& r : tables.ports.rows) {
    text::fold_into(val(r.values, ports::DEVICE), scratch);
    if (scratch == wanted) out.push_back(&r);
  }
  return out;
}

const Row* find_port(const TableSet& tables, std::string_view device, std::string_view port) {
  if (device.empty() || port.empty()) return nullptr;
  // Going through the item lets either name work: for tag "SW1" and serial "S9", a search for "S9"
  // reads the ports listed under "SW1". A device that names no item finds nothing, even if port
  // rows carry that text.
  const Row* item = find_item(tables, device);
  if (!item) return nullptr;
  for (const Row* p : ports_of_item(tables, item->values)) {
    if (text::eq_folded(val(p->values, ports::PORT), port)) return p;
  }
  return nullptr;
}

bool is_rack(const TableSet& tables, std::string_view site, std::string_view room,
             std::string_view location) {
  if (location.empty()) return false;
  for (const Row& r : tables.list(ListId::Locations).rows) {
    if (text::eq_folded(val(r.values, locations::SITE), site) &&
        text::eq_folded(val(r.values, locations::ROOM), room) &&
        text::eq_folded(val(r.values, locations::NAME), location)) {
      // The first listed location that matches decides, and later duplicates are not looked at. A
      // place that is not listed is judged by its name below.
      return location_kind(r.values) == RACK;
    }
  }
  return location_kind_from_name(location) == RACK;
}

namespace {

// The steps of same_port with find_item left to the caller.
template <class FindItem>
bool same_port_with(FindItem find, std::array<const Row*, 2> items, int end,
                    std::string_view device, std::string_view port, std::string_view device2,
                    std::string_view port2) {
  // The plain case: both sides are complete and written alike. What follows covers a second side
  // that names the item by its serial.
  if (!device.empty() && !port.empty() && !device2.empty() && !port2.empty() &&
      text::eq_folded(device, device2) && text::eq_folded(port, port2)) {
    return true;
  }
  if (!text::eq_folded(port, port2)) return false;
  // end picks which of the two items belongs to device; any other number means that there is none
  // to compare with.
  if (end != 0 && end != 1) return false;
  const Row* item = items[static_cast<std::size_t>(end)];
  if (!item) return false;
  const std::string_view serial = val(item->values, items::SERIAL);
  if (!is_usable_name(serial)) return false;
  if (!text::eq_folded(device2, serial)) return false;
  // A matching serial is not enough, because find prefers tags. If the item is row 4 with serial
  // "S9" and row 7 has the tag "S9", then "S9" means row 7 and the ports differ.
  const Row* other = find(device2);
  return other && other->row == item->row;
}

}  // namespace

bool same_port(const TableSet& tables, std::array<const Row*, 2> items, int end,
               std::string_view device, std::string_view port, std::string_view device2,
               std::string_view port2) {
  return same_port_with([&](std::string_view n) { return find_item(tables, n); }, items, end,
                        device, port, device2, port2);
}

// -------------------------------------------------------------- indexes

std::string compose_key(std::span<const std::string_view> parts) {
  // A single part is its folded text with no length, the same form that text::fold gives. The key
  // holds the full text rather than a hash, so a match needs no further test.
  if (parts.size() == 1) return text::fold(parts[0]);
  std::string key, scratch;
  for (std::string_view p : parts) {
    text::fold_into(p, scratch);
    append_folded(key, scratch);
  }
  return key;
}

std::string compose_key(std::initializer_list<std::string_view> parts) {
  return compose_key(std::span<const std::string_view>(parts.begin(), parts.size()));
}

// Positions must be added in rising order for first to be the first. Two positions are enough to
// answer for any one skipped row: rows 5, 5 and 8 at positions 0, 1 and 2 store first 0 and other
// 2.
void KeyIndex::add(std::string key, std::size_t pos, std::uint64_t row_number) {
  auto [it, fresh] = map_.try_emplace(std::move(key));
  Entry& e = it->second;
  if (fresh) {
    e.first = to_u32(pos);
    e.first_row = row_number;
  } else if (e.other == NONE && row_number != e.first_row) {
    e.other = to_u32(pos);
  }
}

std::optional<std::size_t> KeyIndex::first(std::string_view key) const {
  auto it = map_.find(key);
  if (it == map_.end()) return std::nullopt;
  return it->second.first;
}

std::optional<std::size_t> KeyIndex::first_other(std::string_view key,
                                                 std::optional<std::uint64_t> skip) const {
  auto it = map_.find(key);
  if (it == map_.end()) return std::nullopt;
  const Entry& e = it->second;
  // With row 5 at position 0 and row 8 at position 2, skipping 5 gives 2, while skipping 8 or
  // nothing gives 0. A row can so look for duplicates of its own key without finding itself.
  if (!skip || e.first_row != *skip) return e.first;
  if (e.other == NONE) return std::nullopt;
  return e.other;
}

ItemIndex ItemIndex::build(const TableSet& tables) {
  ItemIndex ix;
  ix.rows = &tables.items.rows;
  ix.by_tag.reserve(ix.rows->size());
  ix.by_serial.reserve(ix.rows->size());
  for (std::size_t pos = 0; pos < ix.rows->size(); ++pos) {
    const Row& r = (*ix.rows)[pos];
    // Placeholders stay out, or all items that carry the same one would seem to share a name.
    if (is_usable_name(val(r.values, items::TAG))) {
      ix.by_tag.add(text::fold(val(r.values, items::TAG)), pos, r.row);
    }
    if (is_usable_name(val(r.values, items::SERIAL))) {
      ix.by_serial.add(text::fold(val(r.values, items::SERIAL)), pos, r.row);
    }
  }
  return ix;
}

std::optional<std::size_t> ItemIndex::find_pos(std::string_view name) const {
  if (!is_usable_name(name)) return std::nullopt;
  const std::string key = text::fold(name);
  // Tags before serials, as in find_item, so that both searches choose the same row.
  if (auto p = by_tag.first(key)) return p;
  return by_serial.first(key);
}

const Row* ItemIndex::find(std::string_view name) const {
  auto p = find_pos(name);
  return p ? &(*rows)[*p] : nullptr;
}

// Brings the names of one item to one key: with tag "SW1" and serial "S9", both names give the
// folded tag. A name that no item has keeps its own folded text.
std::string item_name_key(const ItemIndex& items, std::string_view name) {
  const Row* item = items.find(name);
  if (!item) return text::fold(name);
  const std::string_view tag = val(item->values, items::TAG);
  if (is_usable_name(tag)) return text::fold(tag);
  const std::string_view serial = val(item->values, items::SERIAL);
  if (text::is_placeholder(serial)) return {};
  return text::fold(serial);
}

bool same_port(const ItemIndex& items, std::array<const Row*, 2> ends, int end,
               std::string_view device, std::string_view port, std::string_view device2,
               std::string_view port2) {
  return same_port_with([&](std::string_view n) { return items.find(n); }, ends, end, device, port,
                        device2, port2);
}

PortIndex PortIndex::build(const TableSet& tables) {
  PortIndex ix;
  ix.rows_ = &tables.ports.rows;
  const std::vector<Row>& rows = *ix.rows_;
  // Ports are grouped by device in two passes: the first numbers the devices and counts their
  // rows, the second puts the positions side by side in flat_. For devices A, B, A the groups are
  // 0, 1, 0 and the counts 2 and 1.
  std::vector<std::uint32_t> group_of(rows.size());
  std::vector<std::uint32_t> counts;
  ix.groups_.reserve(rows.size());
  ix.pairs_.reserve(rows.size());
  std::string device, port, pair;
  for (std::size_t pos = 0; pos < rows.size(); ++pos) {
    const Row& r = rows[pos];
    text::fold_into(val(r.values, ports::DEVICE), device);
    text::fold_into(val(r.values, ports::PORT), port);
    // compose_key of (Device, Port), folding each only once.
    pair.clear();
    append_folded(pair, device);
    append_folded(pair, port);
    // A new device takes the next free number, which is also the index of its count.
    auto [it, fresh] = ix.groups_.try_emplace(device, to_u32(counts.size()));
    if (fresh) counts.push_back(0);
    group_of[pos] = it->second;
    ++counts[it->second];
    // Rows with an empty Device or Port are entered as well, so find_pair can match them.
    ix.pairs_.add(pair, pos, r.row);
  }
  // One start more than there are groups, so that the last group also ends at the next start.
  // Counts 2 and 1 give starts 0, 2, 3.
  ix.starts_.assign(counts.size() + 1, 0);
  for (std::size_t g = 0; g < counts.size(); ++g) ix.starts_[g + 1] = ix.starts_[g] + counts[g];
  ix.flat_.resize(rows.size());
  // The next free slot of each group, in a copy because starts_ must keep the beginnings.
  std::vector<std::uint32_t> fill(ix.starts_.begin(), ix.starts_.end() - 1);
  // Taking the rows in table order keeps each group in that order: A, B, A gives flat_ 0, 2, 1.
  for (std::size_t pos = 0; pos < rows.size(); ++pos) ix.flat_[fill[group_of[pos]]++] = to_u32(pos);
  return ix;
}

// Gives positions in the Ports rows, not row numbers. The span points into flat_, so the index
// must outlive it.
std::span<const std::uint32_t> PortIndex::by_device(std::string_view device) const {
  auto it = groups_.find(text::fold(device));
  if (it == groups_.end()) return {};
  const std::uint32_t g = it->second;
  return std::span<const std::uint32_t>(flat_.data() + starts_[g], starts_[g + 1] - starts_[g]);
}

std::span<const std::uint32_t> PortIndex::ports_of_item(RowValues item) const {
  const std::string_view name = usable_item_name(item);
  // by_device with an empty name would return the ports that have no device.
  if (name.empty()) return {};
  return by_device(name);
}

// Goes by the texts as given, without looking up the item: a port listed under a tag is not found
// by the serial here, as it is in find_port.
std::optional<std::size_t> PortIndex::find_pair(std::string_view device, std::string_view port,
                                                std::optional<std::uint64_t> skip) const {
  return pairs_.first_other(compose_key({device, port}), skip);
}

const Row* PortIndex::find_port(const ItemIndex& items, std::string_view device,
                                std::string_view port) const {
  if (device.empty() || port.empty()) return nullptr;
  const Row* item = items.find(device);
  if (!item) return nullptr;
  // A found item always has a usable tag or serial.
  auto p = pairs_.first(compose_key({usable_item_name(item->values), port}));
  return p ? &(*rows_)[*p] : nullptr;
}

ListIndex ListIndex::build(const TableSet& tables, ListId list) {
  ListIndex ix;
  ix.list_ = list;
  ix.rows_ = &tables.list(list).rows;
  const auto fields = key_fields(list);
  ix.keys_.reserve(ix.rows_->size());
  // Room for three views, so a list may have at most three key fields.
  std::array<std::string_view, 3> parts{};
  for (std::size_t pos = 0; pos < ix.rows_->size(); ++pos) {
    const Row& r = (*ix.rows_)[pos];
    for (std::size_t k = 0; k < fields.size(); ++k) parts[k] = val(r.values, fields[k]);
    ix.keys_.add(compose_key(std::span<const std::string_view>(parts.data(), fields.size())), pos,
                 r.row);
  }
  return ix;
}

std::optional<std::size_t> ListIndex::find_other(std::span<const std::string_view> parts,
                                                 std::optional<std::uint64_t> skip) const {
  // An index that was not built, or a wrong number of parts, finds nothing.
  if (!rows_ || parts.size() != key_fields(list_).size()) return std::nullopt;
  return keys_.first_other(compose_key(parts), skip);
}

std::optional<std::size_t> ListIndex::find_pos(std::span<const std::string_view> parts) const {
  return find_other(parts, std::nullopt);
}

const Row* ListIndex::find(std::span<const std::string_view> parts) const {
  auto p = find_pos(parts);
  return p ? &(*rows_)[*p] : nullptr;
}

const Row* ListIndex::find(std::initializer_list<std::string_view> parts) const {
  return find(std::span<const std::string_view>(parts.begin(), parts.size()));
}

bool is_rack(const ListIndex& locations, std::string_view site, std::string_view room,
             std::string_view location) {
  if (location.empty()) return false;
  // The index gives the first row with this key, the one that the scanning is_rack would stop at,
  // so both give the same answer.
  if (const Row* r = locations.find({site, room, location}))
    return location_kind(r->values) == RACK;
  return location_kind_from_name(location) == RACK;
}

}  // namespace model
