/*
 * Callers compete to move last_ forward; the winner prints and collects the held count, the others
 * add to it.
 */
#include "core/log_gate.h"

#include <cstdio>

#include "core/clock.h"

namespace core {

bool LogGate::print_at(const std::string& message, std::uint64_t now) {
  std::uint64_t last = last_.load();
  bool first = !printed_.load();
  if ((first || now >= last + 60) && last_.compare_exchange_strong(last, now)) {
    printed_.store(true);
    std::uint64_t held = held_.exchange(0);
    // The line being printed counts too: after 4 held back it says 5.
    std::fprintf(stderr, "corvaned: %s (%llu since the last such message)\n", message.c_str(),
                 static_cast<unsigned long long>(held + 1));
    return true;
  }
  held_.fetch_add(1);
  return false;
}

void LogGate::print(const std::string& message) { (void)print_at(message, wall_seconds()); }

}  // namespace core
