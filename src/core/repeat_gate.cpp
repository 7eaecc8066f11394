/*
 * Lets a key through once per window and counts its repeats in between; the verdict hands that
 * count over, in the form with_repeats can add to a text.
 */
#include "core/repeat_gate.h"

namespace core {

namespace {
constexpr std::size_t SWEEP_ABOVE = 4095;

bool window_passed(const RepeatEntry& e, std::uint64_t now) {
  // The second test catches times so late that the sum would wrap around.
  return now >= e.last + REPEAT_WINDOW || e.last > UINT64_MAX - REPEAT_WINDOW;
}
}  // namespace

RepeatVerdict note_repeat(RepeatGate& gate, std::string_view key, std::uint64_t now) {
  auto it = gate.find(std::string(key));
  if (it != gate.end()) {
    RepeatEntry& e = it->second;
    if (!window_passed(e, now)) {
      ++e.held_back;
      return {false, e.held_back};
    }
    // Takes the count before the reset: after 3 held back, the next verdict carries 3.
    RepeatVerdict v{true, e.held_back};
    e.last = now;
    e.held_back = 0;
    return v;
  }
  if (gate.size() > SWEEP_ABOVE) {
    std::erase_if(gate, [now](const auto& kv) { return window_passed(kv.second, now); });
  }
  gate.emplace(std::string(key), RepeatEntry{now, 0});
  return {true, 0};
}

std::string with_repeats(std::string_view text, std::uint64_t count) {
  std::string out(text);
  if (count == 0) return out;
  if (count == 1) return out + " (and 1 more like it before, not recorded one by one)";
  return out + " (and " + std::to_string(count) + " more like it before, not recorded one by one)";
}

}  // namespace core
