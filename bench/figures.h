// What the benchmarks make of repeated measurements, and the memory figures
// a process's /proc status gives.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace bench {

inline double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

inline double least(const std::vector<double>& v) {
  return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}

// One figure over the repetitions: its least and median lines.
inline void print_figure(const std::string& name, const std::vector<double>& v, const char* unit,
                         int decimals = 3) {
  std::printf("%s_min: %.*f %s\n", name.c_str(), decimals, least(v), unit);
  std::printf("%s_median: %.*f %s\n", name.c_str(), decimals, median(v), unit);
}

// Kilobytes of a line of /proc/PID/status, or -1 where there is none.
inline long status_kb(const char* key, const std::string& pid = "self") {
  std::ifstream in("/proc/" + pid + "/status");
  std::string line;
  const std::size_t n = std::strlen(key);
  while (std::getline(in, line)) {
    if (line.compare(0, n, key) == 0 && line.size() > n && line[n] == ':') {
      return std::strtol(line.c_str() + n + 1, nullptr, 10);
    }
  }
  return -1;
}

}  // namespace bench
