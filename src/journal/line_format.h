// The journal line, complete:
//
//   mark TAB seq TAB txn TAB time TAB actor TAB origin TAB op TAB table
//   [TAB row TAB ver]  (CV2 only)
//   TAB key TAB commit { TAB value } TAB "#" crc LF
//
// mark is "CV2" for lines with row numbers, "CV1" for lines without; seq,
// txn, row and ver are decimal; op is "ins", "old", "upd", "del" or "aud";
// commit is "1" on the last line of a transaction, else "0"; time, actor,
// origin, table, key and every value are escaped by text::escape_field, so
// no field holds a TAB, LF or CR. crc is the CRC-32 (journal/crc32.h) of all
// bytes before the TAB that precedes "#", as 8 lower-case hex digits.
#pragma once

#include <cstddef>
#include <string_view>

namespace journal::line {

inline constexpr std::string_view MARK_ROWS = "CV2";
inline constexpr std::string_view MARK_NO_ROWS = "CV1";
inline constexpr std::string_view CHECKSUM_SEPARATOR = "\t#";
inline constexpr std::size_t CHECKSUM_DIGITS = 8;
// The most bytes a line holds before its LF. The reader keeps positions
// within a line, and the count of its fields, in 31 bits; a longer line is
// damage.
inline constexpr std::size_t LONGEST = 0x7FFFFFFF;

// Fields counted with the mark, 0-based, once row and ver (CV2 fields 8
// and 9) are taken out so that both forms stand alike.
inline constexpr std::size_t SEQ = 1;
inline constexpr std::size_t TXN = 2;
inline constexpr std::size_t TIME = 3;
inline constexpr std::size_t ACTOR = 4;
inline constexpr std::size_t ORIGIN = 5;
inline constexpr std::size_t OP = 6;
inline constexpr std::size_t TABLE = 7;
inline constexpr std::size_t ROW_CV2 = 8;
inline constexpr std::size_t VER_CV2 = 9;
inline constexpr std::size_t KEY = 8;
inline constexpr std::size_t COMMIT = 9;
inline constexpr std::size_t FIRST_VALUE = 10;

inline constexpr std::size_t MIN_FIELDS_CV1 = 10;
inline constexpr std::size_t MIN_FIELDS_CV2 = 12;

}  // namespace journal::line
