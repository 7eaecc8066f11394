/*
 * Builds the list of values a form offers for one field. column_choices gathers them in order of
 * preference: the choices fixed by the schema, the rows of the field's source narrowed by what the
 * form already holds, and for fields that are not menus the values already used in the tables.
 * Everything passes through add_choice, whose FoldedSet drops empty texts and repeats in another
 * case, so the earliest entry and its note win. The set is an open-addressing hash table that
 * stores keys in folded form.
 */
#include "ops/choices.h"

#include <algorithm>
#include <unordered_map>

#include "model/labels.h"
#include "ops/detail.h"
#include "text/text.h"

namespace ops {

using model::ChoiceSource;
using model::ListId;
using model::Row;
using model::Table;
using model::TableId;
using model::TableSet;
using namespace detail;

namespace {

// The part of the form that narrows the choices; an empty text is not chosen.
struct Context {
  // These are views, so the form's texts must outlive the Context.
  std::string_view site, room, manufacturer;
};

// For a table not named here the context stays empty, which narrows nothing.
Context context_of(TableId table, const std::vector<std::string>& current) {
  auto at = [&](std::size_t i) { return val(current, i); };
  Context c;
  if (table == TableId::Items) {
    c.site = at(items::SITE);
    c.room = at(items::ROOM);
    c.manufacturer = at(items::MANUFACTURER);
  } else if (table == TableId::list(ListId::Rooms)) {
    c.site = at(rooms::SITE);
  } else if (table == TableId::list(ListId::Locations)) {
    c.site = at(locations::SITE);
    c.room = at(locations::ROOM);
  }
  return c;
}

// An unchosen filter lets every row through, including rows where that field is empty.
bool matches(std::string_view chosen, std::string_view value) {
  return chosen.empty() || text::eq_folded(chosen, value);
}

bool is_power_kind(std::string_view kind) {
  return text::eq_folded(kind, "Power in") || text::eq_folded(kind, "Power out");
}

// Every row of a list by its name field, noted with another of its fields.
void add_list(ChoiceList& out, const Table& list, std::size_t name, std::size_t note) {
  // A name that is empty or already listed is dropped by add_choice, so of two rows with one name
  // the first supplies the note.
  for (const Row& r : list.rows) add_choice(out, val(r.values, name), val(r.values, note));
}

void add_distinct(ChoiceList& out, const Table& t, std::size_t field) {
  for (const std::string& v : distinct_values(t, field)) add_choice(out, v, {});
}

// The ports of the device at the end of a cable that this field describes,
// each noted with the live cable that already uses it.
void add_ports(ChoiceList& out, const TableSet& tables, std::size_t field,
               const std::vector<std::string>& current, std::optional<std::uint64_t> editing) {
  // Any field other than B_PORT is taken to describe the A end.
  const std::string_view device =
      val(current, field == connections::B_PORT ? connections::B_DEVICE : connections::A_DEVICE);
  const std::string_view type = val(current, connections::TYPE);
  const Row* item = model::find_item(tables, device);
  // Without an item there are no recorded ports to offer, and column_choices then falls back to
  // the ports already used in that column.
  if (!item) return;

  // A cable may name the item as typed in the form, by tag or by serial, so its device is compared
  // with all of these in folded form. Placeholders are left out, since they would match cables of
  // other items.
  std::vector<std::string> names{text::fold(device)};
  for (std::size_t f : {items::TAG, items::SERIAL}) {
    if (model::is_usable_name(val(item->values, f)))
      names.push_back(text::fold(val(item->values, f)));
  }
  // Folded port -> the first live cable on one of the item's names using it.
  std::unordered_map<std::string, const Row*> used;
  std::string scratch;
  for (const Row& c : tables.connections.rows) {
    // The cable being edited is skipped, or its own port would be shown as used.
    if (editing && c.row == *editing) continue;
    const std::string_view status = val(c.values, connections::STATUS);
    if (model::idle_connection(status)) continue;
    // Both ends are examined, because this item may be at either one, or at both.
    for (auto [dev, port] : {std::pair{connections::A_DEVICE, connections::A_PORT},
                             std::pair{connections::B_DEVICE, connections::B_PORT}}) {
      const std::string_view d = val(c.values, dev), p = val(c.values, port);
      if (d.empty() || p.empty()) continue;
      text::fold_into(d, scratch);
      if (std::find(names.begin(), names.end(), scratch) == names.end()) continue;
      // try_emplace keeps the first cable found for a port, so later ones do not replace it.
      used.try_emplace(text::fold(p), &c);
    }
  }

  const bool power = text::eq_folded(type, "Power");
  for (const Row* p : model::ports_of_item(tables, item->values)) {
    const std::string_view kind = val(p->values, ports::KIND);
    // With Type set to Power only power ports are offered, with another Type only the rest, and
    // with no Type both. This agrees with the power rules applied to a connection.
    if (!type.empty() && is_power_kind(kind) != power) continue;
    std::string note = text::join_present("  ", {kind, val(p->values, ports::TYPE)});
    const std::string_view port = val(p->values, ports::PORT);
    // A used port is still offered, only marked: kind Network, type RJ45 and cable C-17 give
    // "Network  RJ45  (used by C-17)".
    if (auto u = used.find(text::fold(port)); u != used.end()) {
      const std::string_view cable = val(u->second->values, connections::CABLE_ID);
      note += "  (used by ";
      note += cable.empty() ? std::string_view("a cable") : cable;
      note += ')';
    }
    add_choice(out, port, note);
  }
}

// Adds the rows of one source in table order. A filter left empty in the context admits all rows,
// and the note then often tells which site a row belongs to.
void add_source(ChoiceList& out, const TableSet& tables, ChoiceSource source, const Context& c,
                std::size_t field, const std::vector<std::string>& current,
                std::optional<std::uint64_t> editing) {
  switch (source) {
    case ChoiceSource::Sites:
      add_list(out, tables.list(ListId::Sites), sites::NAME, sites::ADDRESS);
      return;
    case ChoiceSource::Rooms:
      for (const Row& r : tables.list(ListId::Rooms).rows) {
        if (!matches(c.site, val(r.values, rooms::SITE))) continue;
        // The site is worth showing only while none is chosen; otherwise the rooms listed all
        // belong to it.
        add_choice(out, val(r.values, rooms::NAME),
                   c.site.empty() ? val(r.values, rooms::SITE) : std::string_view());
      }
      return;
    case ChoiceSource::Locations:
      for (const Row& r : tables.list(ListId::Locations).rows) {
        if (!matches(c.site, val(r.values, locations::SITE)) ||
            !matches(c.room, val(r.values, locations::ROOM))) {
          continue;
        }
        const std::string_view name = val(r.values, locations::NAME);
        if (name.empty()) continue;
        std::string note(model::location_kind(r.values));
        // With no site chosen a rack in room R1 of site HQ is noted as "Rack, HQ / R1"; with one
        // chosen the note is just "Rack".
        if (c.site.empty()) {
          note += ", ";
          note += text::join_present(
              " / ", {val(r.values, locations::SITE), val(r.values, locations::ROOM)});
        }
        add_choice(out, name, note);
      }
      return;
    case ChoiceSource::Floors:
      for (const Row& r : tables.list(ListId::Floors).rows) {
        if (!matches(c.site, val(r.values, floors::SITE))) continue;
        // The note shows the floor's site until one is chosen, and its own notes after that.
        add_choice(out, val(r.values, floors::NAME),
                   val(r.values, c.site.empty() ? floors::SITE : floors::NOTES));
      }
      return;
    case ChoiceSource::Manufacturers:
      add_list(out, tables.list(ListId::Manufacturers), manufacturers::NAME, manufacturers::NOTES);
      return;
    case ChoiceSource::Types:
      add_list(out, tables.list(ListId::Types), types::NAME, types::NOTES);
      return;
    case ChoiceSource::Cpus:
      add_list(out, tables.list(ListId::Cpus), cpus::NAME, cpus::NOTES);
      return;
    case ChoiceSource::Memory:
      add_list(out, tables.list(ListId::Memory), memory::NAME, memory::NOTES);
      return;
    case ChoiceSource::PortTypes:
      add_list(out, tables.list(ListId::PortTypes), port_types::NAME, port_types::CLASS);
      return;
    case ChoiceSource::Models:
      for (const Row& r : tables.list(ListId::Models).rows) {
        if (!matches(c.manufacturer, val(r.values, models::MANUFACTURER))) continue;
        add_choice(out, val(r.values, models::MODEL),
                   text::join_present(
                       " ", {val(r.values, models::MANUFACTURER), val(r.values, models::TYPE)}));
      }
      return;
    case ChoiceSource::Ports:
      add_ports(out, tables, field, current, editing);
      return;
    // Nothing is added here for these four. column_choices handles Items, Places and Optics
    // itself, after it has returned for menus.
    case ChoiceSource::None:
    case ChoiceSource::Items:
    case ChoiceSource::Places:
    case ChoiceSource::Optics:
      return;
  }
}

// Either word may stand anywhere in the category, in any case, so "SFP+ Modules" counts.
bool names_optic(std::string_view category) {
  const std::string c = text::fold(category);
  return c.find("sfp") != std::string::npos || c.find("module") != std::string::npos;
}

}  // namespace

namespace {

std::uint64_t hash_of(std::string_view key) {
  // Never 0 in the high half's place, so that a slot with a key is never
  // EMPTY.
  return std::hash<std::string_view>{}(key) | (std::uint64_t{1} << 63);
}

// A slot keeps these upper 32 bits of the hash next to the key's number plus one in the lower 32,
// so the number of keys must fit in 32 bits.
std::uint64_t high(std::uint64_t hash) { return hash & 0xFFFFFFFF00000000u; }

}  // namespace

// The slot count is a power of two, so that a mask can replace a division, and at least twice n.
// For n = 10 it goes from 16 to 32, since 16 < 20. The table does not shrink.
void FoldedSet::reserve(std::size_t n) {
  keys_.reserve(n);
  std::size_t slots = 16;
  while (slots < 2 * n) slots *= 2;
  if (slots <= slots_.size()) return;
  // A key's slot depends on the table size, so the old slots are cleared and each key is placed
  // anew.
  slots_.assign(slots, EMPTY);
  for (std::size_t k = 0; k < keys_.size(); ++k) place(k, hash_of(keys_[k]));
}

// Compares no keys, so the caller must know that this one is not in the table yet and that an
// empty slot exists.
void FoldedSet::place(std::size_t key, std::uint64_t hash) {
  const std::size_t mask = slots_.size() - 1;
  // The low bits of the hash choose the starting slot: with 32 slots the mask is 31 and the low
  // five bits count. A taken slot sends the key to the next one, wrapping at the end.
  std::size_t i = hash & mask;
  while (slots_[i] != EMPTY) i = (i + 1) & mask;
  slots_[i] = high(hash) | (key + 1);
}

// Returns the slot that holds the key, or else the empty slot where it would go; the caller tells
// them apart by comparing with EMPTY. At least one slot must be empty, or a search for an absent
// key would not end.
std::size_t FoldedSet::probe(std::string_view key, std::uint64_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const std::uint64_t s = slots_[i];
    if (s == EMPTY) return i;
    // The stored hash half is compared first, so the text is read only when that half agrees. The
    // number in the slot is one too high, hence the subtraction.
    if (high(s) == high(hash) && keys_[(s & 0xFFFFFFFFu) - 1] == key) return i;
  }
}

// Returns true only when the text was new. Growth must come before the probe, because it moves the
// slots. With 16 slots the eighth key still fits, since 2 * 8 is not above 16, but the ninth asks
// for room for 18 keys and gets 64 slots.
bool FoldedSet::insert(std::string_view s) {
  text::fold_into(s, scratch_);
  // At most half full, so that a probe meets an empty slot soon.
  if (2 * (keys_.size() + 1) > slots_.size())
    reserve(std::max<std::size_t>(8, 2 * keys_.size() + 2));
  const std::uint64_t hash = hash_of(scratch_);
  const std::size_t i = probe(scratch_, hash);
  if (slots_[i] != EMPTY) return false;
  keys_.push_back(scratch_);
  // After the push the size is the new key's index plus one, the same number that place stores.
  slots_[i] = high(hash) | keys_.size();
  return true;
}

bool FoldedSet::contains(std::string_view s) const {
  // A set that has had no insert or reserve has no slots, and its mask would be meaningless.
  if (slots_.empty()) return false;
  const std::string key = text::fold(s);
  return slots_[probe(key, hash_of(key))] != EMPTY;
}

// Empty text is turned away before it reaches the set. The insert both tests and records the
// value, so a repeat leaves the earlier choice and its note as they are.
void add_choice(ChoiceList& list, std::string_view value, std::string_view note) {
  if (value.empty() || !list.seen.insert(value)) return;
  list.choices.push_back(Choice{std::string(value), std::string(note)});
}

// The first spelling met stands for the variants in other case, and the result is sorted, unlike
// the lists that keep table order.
std::vector<std::string> distinct_values(const Table& table, std::size_t field) {
  std::vector<std::string> out;
  FoldedSet seen;
  // There can be no more distinct values than rows, so the set does not need to grow inside the
  // loop.
  seen.reserve(table.rows.size());
  for (const Row& r : table.rows) {
    const std::string_view v = val(r.values, field);
    if (v.empty() || !seen.insert(v)) continue;
    out.emplace_back(v);
  }
  text::sort_natural(out);
  return out;
}

std::vector<Choice> column_choices(const TableSet& tables, TableId table, std::size_t field,
                                   const std::vector<std::string>& current,
                                   std::optional<std::uint64_t> editing) {
  const Table& own = tables.table_of(table);
  const model::FieldSchema& f = own.schema->fields[field];
  ChoiceList out;
  for (std::string_view choice : f.choices) add_choice(out, choice, {});

  const Context c = context_of(table, current);
  add_source(out, tables, f.source, c, field, current, editing);
  // A menu takes only its fixed choices and its source, so values typed in other rows are not
  // added. The explicit move is needed because a member of a local object would otherwise be
  // copied on return.
  if (f.kind == model::FieldKind::Menu) return std::move(out.choices);

  switch (f.source) {
    case ChoiceSource::Items: {
      // A port must belong to an Inventory item, so the devices that only cables name are left out
      // for the Ports table.
      const bool cables = table != TableId::Ports;
      out.seen.reserve(out.seen.size() + tables.items.rows.size());
      // A device name finds an item when it is usable and folds to a usable
      // tag or serial. The names added here cover every usable tag and the
      // serials of items without one; the serials behind a usable tag are
      // kept apart. A cable's device that is already listed is passed over
      // by add_choice all the same.
      FoldedSet hidden_serials;
      for (const Row& r : tables.items.rows) {
        const std::string_view name = carried_name(r.values);
        add_choice(
            out, name,
            text::join_present(" ", {val(r.values, items::TYPE), val(r.values, items::MANUFACTURER),
                                     val(r.values, items::MODEL)}));
        const std::string_view serial = val(r.values, items::SERIAL);
        // An item with tag A1 and serial S9 is offered as A1. S9 is remembered here so that a
        // cable recorded against S9 does not list the same item a second time.
        if (cables && name != serial && model::is_usable_name(serial))
          hidden_serials.insert(serial);
      }
      if (cables) {
        // Devices that cables name but the Inventory does not hold.
        for (std::size_t end : {connections::A_DEVICE, connections::B_DEVICE}) {
          for (const std::string& d : distinct_values(tables.connections, end)) {
            if (model::is_usable_name(d) && hidden_serials.contains(d)) continue;
            add_choice(out, d, {});
          }
        }
      }
      return std::move(out.choices);
    }
    case ChoiceSource::Places:
      // Each column is sorted on its own and added in turn, so the whole list is not in one sorted
      // order.
      add_distinct(out, tables.connections, connections::A_LOCATION);
      add_distinct(out, tables.connections, connections::B_LOCATION);
      add_distinct(out, tables.supplies, supplies::LOCATION);
      break;
    case ChoiceSource::Optics:
      for (const Row& r : tables.supplies.rows) {
        if (!names_optic(val(r.values, supplies::CATEGORY))) continue;
        add_choice(out, val(r.values, supplies::PART),
                   text::join_present(" ", {val(r.values, supplies::MANUFACTURER),
                                            val(r.values, supplies::SPEC)}));
      }
      break;
    default:
      break;
  }

  // Once a manufacturer is chosen, models used elsewhere in the column are not added, as they may
  // belong to another maker.
  if (f.source == ChoiceSource::Models && !c.manufacturer.empty()) return std::move(out.choices);
  // Recorded ports stand alone, because a connection to a device with ports on record must use one
  // of them. Only when nothing was found do the ports used in other rows serve as suggestions.
  if (f.source == ChoiceSource::Ports && !out.choices.empty()) return std::move(out.choices);
  // Values already used in this column come last, so an entry from the lists keeps its own note
  // and spelling.
  add_distinct(out, own, field);
  return std::move(out.choices);
}

}  // namespace ops
