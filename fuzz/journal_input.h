// The journal targets' input: a first byte of flags, then the file. With
// SEAL set each line gets its checksum suffix, so that the fuzzer reaches
// what lies past the checksum test.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "fuzz/fuzz.h"
#include "journal/crc32.h"

namespace fuzz {

inline constexpr std::uint8_t SEAL = 1;
// A longest line of 16 to 142 bytes (from the flags' upper bits) in place of
// the reader's own, so that its refusal of long lines is reached too.
inline constexpr std::uint8_t SHORT_LIMIT = 2;

inline std::size_t longest_line(std::string_view in, std::size_t usual) {
  if (in.empty() || !(static_cast<std::uint8_t>(in[0]) & SHORT_LIMIT)) return usual;
  return 16 + (static_cast<std::uint8_t>(in[0]) >> 2) * 2;
}

inline std::string journal_bytes(std::string_view in) {
  if (in.empty()) return {};
  const auto flags = static_cast<std::uint8_t>(in[0]);
  in.remove_prefix(1);
  if (!(flags & SEAL)) return std::string(in);
  std::string out;
  std::vector<std::string_view> lines = split(in, '\n');
  for (std::size_t i = 0; i < lines.size(); ++i) {
    bool last = i + 1 == lines.size();
    if (last && lines[i].empty()) break;  // the input ended with an LF
    char hex[16];
    std::snprintf(hex, sizeof hex, "%08x", journal::crc32(lines[i]));
    out += lines[i];
    out += "\t#";
    out += hex;
    if (!last) out += '\n';
  }
  return out;
}

// The file's lines as the reader sees them: split at LF, the last one
// without an LF when the file does not end with one.
inline std::vector<std::string_view> file_lines(std::string_view file) {
  std::vector<std::string_view> lines = split(file, '\n');
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

}  // namespace fuzz
