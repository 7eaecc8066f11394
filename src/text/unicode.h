// Unicode character data for the text rules: UTF-8 decoding, lower-case
// mappings and the character classes, from tables generated out of the
// Unicode Character Database (src/text/unicode_tables.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace text::unicode {

// The Unicode version the tables were generated from.
extern const char kVersion[];

// Every step-th code point from first to last lower-cases to itself plus
// delta; with step 2 the code points between map to themselves.
struct LowerRun {
  char32_t first;
  char32_t last;
  std::int32_t delta;
  std::uint8_t step;
};

struct LowerSpecial {
  char32_t from;
  std::uint8_t count;
  char32_t to[3];
};

struct Range {
  char32_t first;
  char32_t last;
};

// The generated tables, each sorted by code point without overlaps.
std::span<const LowerRun> lower_runs();
std::span<const LowerSpecial> lower_specials();
std::span<const Range> white_space_ranges();
std::span<const Range> alphanumeric_ranges();
std::span<const Range> printable_ranges();
std::span<const Range> combining_mark_ranges();

// One character of a UTF-8 text. Input is never trusted to be valid: a byte
// that does not start a well-formed sequence (a stray continuation byte, a
// truncated, overlong or surrogate sequence, a value above U+10FFFF) is one
// unit of its own, size 1, flagged bad and read as U+FFFD. Every rule treats
// such a unit the same way: a character that is no letter, digit, control or
// white space and lower-cases to itself. Rules that give the text back (fold,
// clean_value) copy the byte unchanged; messages show it as U+FFFD.
struct Unit {
  char32_t cp;
  std::uint8_t size;
  bool bad;
};

Unit decode_at(std::string_view s, std::size_t i);
// Writes cp as UTF-8 into out and gives the number of bytes (1 to 4).
int encode_utf8(char32_t cp, char out[4]);
void append_utf8(std::string& out, char32_t cp);
// s with every bad byte written as U+FFFD, for quoting input in messages.
void append_valid(std::string& out, std::string_view s);

constexpr char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
constexpr bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// Writes the full lower-case mapping of cp (one to three code points) into
// out and gives how many.
int to_lower(char32_t cp, char32_t out[3]);
bool is_alphanumeric(char32_t cp);
bool is_printable(char32_t cp);
bool is_combining_mark(char32_t cp);

}  // namespace text::unicode
