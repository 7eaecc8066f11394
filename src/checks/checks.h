// Consistency checks over the whole inventory: what does not fit (duplicate
// names, unknown places, overfull racks, wrong cables, low stock), as findings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/model.h"

namespace checks {

// Lower values are more severe and are listed first.
enum class Severity : std::uint8_t { Error = 0, Alert = 1, Note = 2 };

// "error", "alert" or "note": how a severity leaves the program.
std::string_view severity_word(Severity s);

// The part of the inventory a finding belongs to.
inline constexpr std::uint8_t PAGE_STOCK = 2;        // Supplies
inline constexpr std::uint8_t PAGE_INVENTORY = 3;    // Inventory and Ports
inline constexpr std::uint8_t PAGE_CONNECTIONS = 4;  // Connections
inline constexpr std::uint8_t PAGE_LISTS = 7;        // the reference lists

struct Finding {
  Severity sev = Severity::Note;
  std::uint8_t page = 0;
  model::TableId table;
  std::optional<std::uint64_t> row;
  std::string msg;

  friend bool operator==(const Finding&, const Finding&) = default;
};

// Every finding over the tables, most severe first and, within a severity, in
// the order the rules produced them. Reads only; the same tables always give
// the same list. The caller keeps the tables unchanged during the call.
std::vector<Finding> run_checks(const model::TableSet& tables);

}  // namespace checks
