// Whole-file reads and writes for tests that look at what was written.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace csv_test {

inline std::string slurp(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void spill(const std::string& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

}  // namespace csv_test
