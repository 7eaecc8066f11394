// An inventory of the size users keep (100,000 items, 200,000 ports, 50,000
// connections, 5,000 locations) with a share of faults of every kind; the
// same on every run.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "model/field_index.h"
#include "model/model.h"

namespace bench {

// Fills a model::TableSet from the top down: sites, floors, rooms and racks first, then items
// placed in those racks, ports and cables that name the items, and last the supplies. One Lcg
// decides where a row departs from the regular pattern, so adding, dropping or moving a draw
// changes the rows after it. build_inventory numbers its rows through push with one running
// counter, while add_model_row works on a whole model and counts each table by itself.
inline constexpr int SITES = 10, ROOMS_PER_SITE = 10, RACKS_PER_ROOM = 50;
// 10 * 10 * 50 racks make 5,000 places, so the items come to 20 per rack. A cable takes two items
// of its own: CONNECTIONS must not exceed half of ITEMS, or build_inventory reads past the end of
// out_of_service.
inline constexpr int ITEMS = 100000, CONNECTIONS = 50000, SUPPLIES = 2000;

// A fixed sequence, so every run measures the same inventory.
struct Lcg {
  std::uint64_t s = 0x2545F4914F6CDD1Dull;
  std::uint32_t next() {
    // The unsigned product wraps at 64 bits, which is the modulus of the sequence. Its low bits
    // repeat after few steps, so the result is taken from the upper 31.
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::uint32_t>(s >> 33);
  }
  // Uses up one draw whether it hits or not; n must not be 0.
  bool one_in(std::uint32_t n) { return next() % n == 0; }
};

// Zeros go in front of a sign too: num(7, 6) gives 000007 and num(-1, 6) gives 0000-1. A number
// longer than width stays whole.
inline std::string num(int n, int width) {
  std::string s = std::to_string(n);
  return std::string(width > static_cast<int>(s.size()) ? width - s.size() : 0, '0') + s;
}

// A row put straight into a model as replay leaves it: numbered after the
// table's last, at version 1.
inline void add_model_row(model::Model& m, model::TableId t, std::vector<std::string> values) {
  values.resize(t.schema().fields.size());
  // A table without a last row counts from 0, so its first row becomes number 1.
  const std::uint64_t n = m.last_row[t.value].value_or(0) + 1;
  m.tables.table_of(t).insert_at(std::move(values), n);
  m.versions.set({t, n}, 1);
  m.last_row[t.value] = n;
}

// Pads a short row with empty fields up to the schema's width and moves the caller's counter on,
// so tables filled with the same counter share no row number.
inline void push(model::Table& t, std::uint64_t& next_row, std::vector<std::string> v) {
  v.resize(t.schema->fields.size());
  t.push_row(model::Row{std::move(v), {}, next_row++});
}

inline model::TableSet build_inventory() {
  using namespace model::fields;
  model::TableSet t;
  Lcg rng;
  std::uint64_t row = 1;
  auto& sites = t.list(model::ListId::Sites);
  auto& rooms = t.list(model::ListId::Rooms);
  auto& floors = t.list(model::ListId::Floors);
  auto& racks = t.list(model::ListId::Locations);
  struct Place {
    std::string site, room, rack;
  };
  std::vector<Place> places;
  for (int s = 0; s < SITES; ++s) {
    const std::string site = "Site " + std::to_string(s);
    push(sites, row, {site});
    for (int f = 0; f < 3; ++f) push(floors, row, {site, "F" + std::to_string(f)});
    for (int r = 0; r < ROOMS_PER_SITE; ++r) {
      const std::string room = "Room " + std::to_string(r);
      // Only F0 to F2 are listed above, so a room on F9 names a floor its site lacks.
      push(rooms, row, {site, room, "", rng.one_in(20) ? "F9" : "F" + std::to_string(r % 3)});
      for (int k = 0; k < RACKS_PER_ROOM; ++k) {
        const std::string rack = "R" + num(k, 2);
        const bool shelf = rng.one_in(25);
        // A braced list is evaluated left to right, which keeps the order of its two draws fixed.
        push(racks, row,
             {site, rng.one_in(200) ? "Room X" : room, shelf ? "Shelf " + std::to_string(k) : rack,
              rng.one_in(100) ? "4x" : "42", "", shelf ? "Shelf" : ""});
        // Keeps the real room even where the rack's row says Room X, so the items placed here then
        // name a rack that is listed under another room.
        places.push_back({site, room, shelf ? "Shelf " + std::to_string(k) : rack});
      }
    }
  }
  push(sites, row, {"site 3"});  // listed twice

  static const char* STATUS[] = {"Deployed", "Deployed", "Deployed", "Deployed", "Deployed",
                                 "Deployed", "Deployed", "Stock",    "Reserved", "Decommissioned"};
  std::vector<bool> out_of_service(ITEMS);
  for (int i = 0; i < ITEMS; ++i) {
    // Item 12345 goes to place 2345 in slot 2, at position 5 with height 2. The one in 100 that is
    // shifted stands at 6 and shares a unit with slot 3's item at 7.
    const Place& p = places[i % places.size()];
    const int slot = i / static_cast<int>(places.size());  // 20 items per rack
    std::vector<std::string> v(18);
    v[items::SERIAL] = rng.one_in(100) ? "" : "SN-" + num(i, 6);
    // The number of the item before, so that two items carry one tag.
    v[items::TAG] = rng.one_in(500) ? "AT-" + num(i - 1, 6) : "AT-" + num(i, 6);
    v[items::MODEL] = "PowerEdge R650";
    v[items::HOSTNAME] = rng.one_in(100)   ? "host-" + std::to_string(i - 7)
                         : rng.one_in(200) ? "bad_host-" + std::to_string(i)
                                           : "host-" + std::to_string(i) + ".example.com.";
    v[items::DATE] = rng.one_in(200) ? "2025-02-30" : "2023-05-17";
    v[items::STATUS] = rng.one_in(50) ? "In use" : STATUS[rng.next() % 10];
    v[items::SITE] = rng.one_in(200) ? "Nowhere" : p.site;
    v[items::ROOM] = p.room;
    // Items out of service are mostly taken out of their racks; a few are not.
    const bool shelved = v[items::STATUS] == "Stock" || v[items::STATUS] == "Reserved" ||
                         v[items::STATUS] == "Decommissioned";
    // Kept for the cables below; an item marked "In use" counts as in service.
    out_of_service[i] = shelved;
    if (!shelved || rng.one_in(20)) {
      v[items::LOCATION] = p.rack;
      v[items::POSITION] = std::to_string(slot * 2 + (rng.one_in(100) ? 2 : 1));
      v[items::HEIGHT] = rng.one_in(300) ? "0" : "2";
    }
    push(t.items, row, std::move(v));
  }

  for (int i = 0; i < ITEMS; ++i) {
    const std::string dev = rng.one_in(200) ? "SN-" + num(i, 6) : "AT-" + num(i, 6);
    push(t.ports, row, {dev, "eth0", "Network", "RJ45", "1G"});
    push(t.ports, row,
         {dev, rng.one_in(200) ? "ETH0" : "PSU1", rng.one_in(300) ? "Fibre" : "Power in"});
  }

  for (int c = 0; c < CONNECTIONS; ++c) {
    std::vector<std::string> v(18);
    // Cable 7 joins items 14 and 15; no other cable starts out with these two.
    const int a = 2 * c, b = 2 * c + 1;
    v[connections::CABLE_ID] = rng.one_in(200) ? "CAB-" + num(c - 1, 6) : "CAB-" + num(c, 6);
    const std::uint32_t st = rng.next() % 20;
    v[connections::STATUS] = st < 17    ? "Active"
                             : st == 17 ? "Planned"
                             : st == 18 ? "Spare"
                                        : "Decommissioned";
    // Cables of items out of service are mostly retired with them.
    if ((out_of_service[a] || out_of_service[b]) && !rng.one_in(20)) {
      v[connections::STATUS] = "Decommissioned";
    }
    v[connections::TYPE] = rng.one_in(200) ? "Power" : "Copper";
    v[connections::A_DEVICE] = rng.one_in(300) ? "ghost-" + std::to_string(c) : "AT-" + num(a, 6);
    v[connections::A_PORT] = rng.one_in(100) ? "eth7" : "eth0";
    v[connections::A_SERIAL] = rng.one_in(100) ? "SN-X" : "SN-" + num(a, 6);
    v[connections::B_DEVICE] = rng.one_in(100) ? "SN-" + num(b, 6) : "AT-" + num(b, 6);
    v[connections::B_PORT] = rng.one_in(200) ? "" : "eth0";
    if (rng.one_in(300)) {  // the port of an earlier cable
      // Four items back is the B end of the cable two before: cable 10 moves from item 21 to item
      // 17, which cable 8 holds. The first two cables are held at item 0.
      v[connections::B_DEVICE] = "AT-" + num(std::max(0, b - 4), 6);
    }
    push(t.connections, row, std::move(v));
  }

  for (int s = 0; s < SUPPLIES; ++s) {
    std::vector<std::string> v(14);
    v[supplies::ITEM] = "Patch cable " + std::to_string(s);
    // Quantities run from 0 to 19 and minimums from 0 to 9, so some supplies fall below their
    // minimum.
    v[supplies::QUANTITY] = std::to_string(rng.next() % 20);
    v[supplies::MINIMUM] = rng.one_in(10) ? "" : std::to_string(rng.next() % 10);
    push(t.supplies, row, std::move(v));
  }
  return t;
}

}  // namespace bench
