// A log line that repeats is printed at most once a minute, as
// "corvaned: {M} ({n} since the last such message)"; the lines held back are
// counted into the next one. Two atomic counters, no lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace core {

class LogGate {
 public:
  void print(const std::string& message);
  // The same with the wall-clock second given, for tests; true when printed.
  bool print_at(const std::string& message, std::uint64_t now);

 private:
  std::atomic<std::uint64_t> last_{0};
  std::atomic<std::uint64_t> held_{0};
  std::atomic<bool> printed_{false};
};

}  // namespace core
