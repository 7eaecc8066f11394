// The repeat gate: a refusal under one key is recorded at most once per 600
// seconds; the ones held back are counted into the next record.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace core {

struct RepeatEntry {
  std::uint64_t last = 0;       // wall-clock second of the last recorded refusal
  std::uint64_t held_back = 0;  // refusals since then that were not recorded
};

using RepeatGate = std::unordered_map<std::string, RepeatEntry>;

inline constexpr std::uint64_t REPEAT_WINDOW = 600;

struct RepeatVerdict {
  bool due = false;
  std::uint64_t held_back = 0;
};

RepeatVerdict note_repeat(RepeatGate& gate, std::string_view key, std::uint64_t now);
std::string with_repeats(std::string_view text, std::uint64_t count);

}  // namespace core
