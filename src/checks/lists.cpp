// Rules over the reference lists: rows listed twice, and the sites, floors and
// rooms that Floors, Rooms and Locations name.
#include <string>

#include "checks/context.h"
#include "text/text.h"

namespace checks::detail {

namespace {

using model::ListId;
using model::TableId;

// Floors are keyed by site and name together, so a floor "1" of another site does not match. The
// hash has to be combined from the same parts in the same order as the key.
bool known_floor(const Run& r, std::string_view fsite, std::uint64_t site_hash, const Text& floor) {
  return r.list_row(ListId::Floors, Key3{fsite, floor.fold}, hash_parts(site_hash, floor.hash)) !=
         NO_ROW;
}

// key and hash hold the row's folded key fields and their single hashes by position: the site at 0
// and, for Locations, the room at 1. A change in the order of the key fields would break the
// lookups below.
void check_list_refs(Run& r, ListId list, const model::Row& row, const Key3& key,
                     const std::array<std::uint64_t, 3>& hash) {
  const TableId table = TableId::list(list);
  const auto& v = row.values;
  switch (list) {
    case ListId::Floors:
      if (r.list_row(ListId::Sites, Key3{key[0]}, hash[0]) == NO_ROW) {
        r.add(Severity::Note, table, row,
              fill("Floor {}: its site '{}' is not on the Sites list",
                   {v[floors::NAME], v[floors::SITE]}));
      }
      break;
    case ListId::Rooms: {
      const std::string_view fsite = key[0];
      const std::string_view floor = v[rooms::FLOOR];
      // An unknown site ends the check of this row, since its floor could hardly be found either;
      // a row gets one message, not two. An empty floor is allowed.
      if (r.list_row(ListId::Sites, Key3{fsite}, hash[0]) == NO_ROW) {
        r.add(Severity::Note, table, row,
              fill("Room {}: its site '{}' is not on the Sites list",
                   {v[rooms::NAME], v[rooms::SITE]}));
      } else if (!floor.empty() && !known_floor(r, fsite, hash[0], r.text(floor))) {
        r.add(Severity::Note, table, row,
              fill("Room {}: its floor '{}' is not a floor of site '{}' on the Floors list",
                   {v[rooms::NAME], floor, v[rooms::SITE]}));
      }
      break;
    }
    case ListId::Locations: {
      // The site is not looked up by itself here: the room key contains it, so a wrong site shows
      // up as a room that is not found.
      if (r.list_row(ListId::Rooms, Key3{key[0], key[1]}, hash_parts(hash[0], hash[1])) == NO_ROW) {
        r.add(Severity::Note, table, row,
              fill("Rack {}: its room '{}' is not a room of site '{}' on the Rooms list",
                   {v[locations::NAME], v[locations::ROOM], v[locations::SITE]}));
      }
      const std::string_view units = v[locations::UNITS];
      if (!blank(units) && !whole_from_one(units)) {
        r.add(Severity::Note, table, row,
              fill("Rack {}: Units '{}' is not a whole number from 1 up",
                   {v[locations::NAME], units}));
      }
      break;
    }
    default:
      break;
  }
}

}  // namespace

void check_lists(Run& r) {
  for (std::size_t l = 0; l < model::LIST_COUNT; ++l) {
    const auto list = static_cast<ListId>(l);
    const TableId table = TableId::list(list);
    const auto fields = model::key_fields(list);
    const auto& rows = r.t.list(list).rows;
    const auto& folded = r.list_keys[l];
    std::vector<std::string> keys(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
      for (std::size_t k = 0; k < fields.size(); ++k) {
        // The separator keeps the field borders visible. Without it, "ab" with "c" and "a" with
        // "bc" would both give "abc" and count as the same row.
        if (k) keys[i] += '\x01';
        keys[i] += folded[i][k];
      }
    }
    IndexTable seen(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const auto& row = rows[i];
      // The first row with a key gets its own index back and stays unreported; three equal rows
      // give two errors. Comparison uses the folded keys, while the message shows the fields as
      // written.
      if (seen.insert(hash_text(keys[i]), static_cast<std::uint32_t>(i),
                      [&](std::uint32_t j) { return keys[j] == keys[i]; }) != i) {
        std::vector<std::string> parts;
        for (auto f : fields) parts.emplace_back(row.values[f]);
        r.add(Severity::Error, table, row,
              fill("{}: {} is listed more than once",
                   {table.schema().title, text::join_present(" / ", parts)}));
      }
      // Repeated rows are checked for their references as well, so each copy can get its own
      // message.
      check_list_refs(r, list, row, folded[i], r.list_hashes[l][i]);
    }
  }
}

}  // namespace checks::detail
