// CRC-32 of IEEE 802.3 and zlib (reflected polynomial 0xEDB88320, initial
// value and final exclusive-or 0xFFFFFFFF): the journal line checksum.
#pragma once

#include <cstdint>
#include <string_view>

namespace journal {

// Continues a CRC over more bytes; start with crc32_update(0, ...) .
std::uint32_t crc32_update(std::uint32_t crc, std::string_view bytes);
inline std::uint32_t crc32(std::string_view bytes) { return crc32_update(0, bytes); }

}  // namespace journal
