/*
 * Compares the journal's checksum with published values, with a slow reference and with itself
 * when the text arrives in pieces.
 */
#include "journal/crc32.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

// Shifts out one bit at a time without tables, inverting the state at start and end.
std::uint32_t bytewise(std::string_view s) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : s) {
    c ^= b;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
  }
  return ~c;
}

TEST(Crc32, KnownVectors) {
  EXPECT_EQ(journal::crc32("123456789"), 0xcbf43926u);
  EXPECT_EQ(journal::crc32(""), 0u);
  EXPECT_EQ(journal::crc32("a"), 0xe8b7be43u);
  EXPECT_EQ(journal::crc32("The quick brown fox jumps over the lazy dog"), 0x414fa339u);
}

TEST(Crc32, MatchesTheBitwiseFormAtEveryLengthAndAlignment) {
  std::mt19937 rng(7);
  std::string data(300, '\0');
  for (char& c : data) c = static_cast<char>(rng());
  // Nine offsets cover every alignment within eight bytes, and the first repeated.
  for (std::size_t off = 0; off < 9; ++off) {
    for (std::size_t n = 0; off + n <= data.size(); n += 7) {
      std::string_view s(data.data() + off, n);
      ASSERT_EQ(journal::crc32(s), bytewise(s)) << off << " " << n;
    }
  }
}

// crc32_update takes and returns finished checksums, starting from 0, so any cut, even at either
// end, must give the same result.
TEST(Crc32, ContinuesAcrossPieces) {
  std::string s = "CV2\t1\t1\t2025-03-09T12:34:56Z\tann\ttui\tins\tsites\t1\t1\tHQ\t1\tHQ";
  for (std::size_t cut = 0; cut <= s.size(); ++cut) {
    std::uint32_t c = journal::crc32_update(0, std::string_view(s).substr(0, cut));
    c = journal::crc32_update(c, std::string_view(s).substr(cut));
    ASSERT_EQ(c, journal::crc32(s));
  }
}

}  // namespace
