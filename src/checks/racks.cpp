// Two items in service on the same unit of one rack, once for every pair.
#include <algorithm>
#include <numeric>

#include "checks/context.h"
#include "text/text.h"

namespace checks::detail {

void check_rack_overlaps(Run& r) {
  const auto& rows = r.t.items.rows;
  auto& groups = r.rack_groups;

  // Each item is in one group at most, so the smallest row numbers differ and
  // the order does not depend on how the groups were filed.
  std::vector<std::pair<std::uint64_t, std::size_t>> order;
  order.reserve(groups.size());
  for (std::size_t g = 0; g < groups.size(); ++g) {
    std::uint64_t least = UINT64_MAX;
    for (const RackSlot& s : groups[g]) least = std::min(least, rows[s.item].row);
    order.emplace_back(least, g);
  }
  std::sort(order.begin(), order.end());

  for (auto [least, g] : order) {
    auto& slots = groups[g];
    if (slots.size() < 2) continue;
    std::stable_sort(slots.begin(), slots.end(), [&](const RackSlot& a, const RackSlot& b) {
      if (a.first != b.first) return a.first < b.first;
      if (a.last != b.last) return a.last < b.last;
      return rows[a.item].row < rows[b.item].row;
    });
    // Labels and unit texts are made only for slots that take part in a pair.
    std::vector<std::string> labels(slots.size());
    auto label = [&](std::size_t k) -> const std::string& {
      if (labels[k].empty()) labels[k] = label_of(model::TableId::Items, rows[slots[k].item]);
      return labels[k];
    };
    for (std::size_t i = 0; i < slots.size(); ++i) {
      std::string rack, units_i;
      for (std::size_t j = i + 1; j < slots.size(); ++j) {
        if (slots[i].last < slots[j].first) break;
        const auto& row = rows[slots[i].item];
        if (rack.empty()) {
          const auto& v = row.values;
          rack = text::join_present(" / ", {v[items::SITE], v[items::ROOM], v[items::LOCATION]});
          units_i = units_text(slots[i].first, slots[i].last);
        }
        r.add(Severity::Alert, model::TableId::Items, row,
              fill("{} ({}) and {} ({}) are on the same units of rack {}",
                   {label(i), units_i, label(j), units_text(slots[j].first, slots[j].last), rack}));
      }
    }
  }
}

}  // namespace checks::detail
