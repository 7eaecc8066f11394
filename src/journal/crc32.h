// CRC-32 of IEEE 802.3 and zlib (reflected polynomial 0xEDB88320, initial
// value and final exclusive-or 0xFFFFFFFF): the journal line checksum.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace journal {

// Continues a CRC over more bytes; start with crc32_update(0, ...).
std::uint32_t crc32_update(std::uint32_t crc, std::string_view bytes);
inline std::uint32_t crc32(std::string_view bytes) { return crc32_update(0, bytes); }

namespace crc_detail {

// Slicing by 8: table k gives the CRC of a byte followed by k zero bytes.
using Tables = std::array<std::array<std::uint32_t, 256>, 8>;
extern const Tables TABLES;

// Folds eight bytes, little-endian in lo and hi, into the running
// (inverted) register c. For loops that look at the same words otherwise.
inline std::uint32_t step8(std::uint32_t c, std::uint32_t lo, std::uint32_t hi) {
  lo ^= c;
  return TABLES[7][lo & 0xFF] ^ TABLES[6][(lo >> 8) & 0xFF] ^ TABLES[5][(lo >> 16) & 0xFF] ^
         TABLES[4][lo >> 24] ^ TABLES[3][hi & 0xFF] ^ TABLES[2][(hi >> 8) & 0xFF] ^
         TABLES[1][(hi >> 16) & 0xFF] ^ TABLES[0][hi >> 24];
}

inline std::uint32_t step1(std::uint32_t c, unsigned char b) {
  return (c >> 8) ^ TABLES[0][(c ^ b) & 0xFF];
}

}  // namespace crc_detail

}  // namespace journal
