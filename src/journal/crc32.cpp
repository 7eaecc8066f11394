/*
 * Computes the checksum eight bytes per step from tables built at compile time and takes the last
 * zero to seven bytes singly, inverting the register on entry and on return so that one call's
 * result can feed the next.
 */
#include "journal/crc32.h"

namespace journal {

namespace crc_detail {

namespace {

constexpr std::uint32_t POLY = 0xEDB88320u;

constexpr Tables make_tables() {
  Tables t{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ POLY : c >> 1;
    t[0][i] = c;
  }
  for (std::size_t k = 1; k < 8; ++k) {
    // Row k extends row k - 1 by one zero byte, so row 0 must be complete first.
    for (std::size_t i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
  }
  return t;
}

}  // namespace

constinit const Tables TABLES = make_tables();

}  // namespace crc_detail

namespace {

// Built by shifts, so alignment and host byte order don't matter: bytes 01 02 03 04 give
// 0x04030201.
inline std::uint32_t load_le32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace

std::uint32_t crc32_update(std::uint32_t crc, std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t n = bytes.size();
  std::uint32_t c = ~crc;
  while (n >= 8) {
    c = crc_detail::step8(c, load_le32(p), load_le32(p + 4));
    p += 8;
    n -= 8;
  }
  while (n-- > 0) c = crc_detail::step1(c, *p++);
  return ~c;
}

}  // namespace journal
