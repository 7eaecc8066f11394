// A journal of audit lines of about the length of an item's line, as the
// SINCE benchmarks read it back.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

#include "journal/entry.h"

namespace bench {

inline bool write_audit_journal(const std::string& path, std::uint64_t entries) {
  std::ofstream out(path, std::ios::binary);
  for (std::uint64_t s = 1; s <= entries; ++s) {
    journal::JournalEntry e;
    e.seq = s;
    e.txn = s;
    e.commit = true;
    e.set_texts("2026-03-09T07:05:00Z", "ann", "tui", "items", "note",
                {"R" + std::to_string(s % 500) + "-U" + std::to_string(s % 42),
                 "PowerEdge R650 moved to the new row after the cooling work", std::to_string(s)});
    out << journal::format_line(e) << '\n';
  }
  return static_cast<bool>(out);
}

}  // namespace bench
