// Text rules: folding, placeholders, whole numbers, natural order, dates,
// hostnames, cleaning and people's names, file modes and secrets. Plain
// functions without state.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "result.h"

namespace text {

// Full Unicode lower-case mapping, character by character, no context rules.
std::string fold(std::string_view s);
// The same, written into out (replacing its content), so that a caller can
// reuse one buffer.
void fold_into(std::string_view s, std::string& out);
bool eq_folded(std::string_view a, std::string_view b);

bool is_white_space(char32_t c);
// Removes Unicode white space at both ends.
std::string_view trim(std::string_view s);

bool is_placeholder(std::string_view s);
std::string join_present(std::string_view sep, std::span<const std::string> parts);
std::string join_present(std::string_view sep, std::initializer_list<std::string_view> parts);
bool names_cable(std::string_view s);
// 1 to 9 ASCII digits after trimming.
std::optional<std::uint32_t> parse_whole(std::string_view s);
// An optional "+" and one or more ASCII digits whose value fits in 64 bits,
// nothing else: the row, version and seq numbers of lines.
std::optional<std::uint64_t> parse_u64(std::string_view s);
// The value of one hexadecimal digit of either case; -1 for any other byte.
int hex_value(char c);
// The bytes of s with each escape, the mark then two hexadecimal digits
// ("%2F", "\\x2F"), made into the byte it stands for; none when a byte that
// starts the mark starts no whole escape.
std::optional<std::string> decode_hex_escapes(std::string_view s, std::string_view mark);
// A file's mode bits as chmod takes them: "644".
std::string octal(unsigned bits);
// Whether two secrets are the same bytes, looking at every byte whatever the
// outcome, so that the time taken tells nothing of where they differ.
bool same_secret(std::string_view a, std::string_view b);

std::strong_ordering natural_cmp(std::string_view a, std::string_view b);
void sort_natural(std::vector<std::string>& v);

struct Date {
  int year = 0;
  int month = 0;
  int day = 0;
  // YYYY-MM-DD.
  std::string text() const;
};
Result<Date> parse_date(std::string_view s);
Status check_hostname(std::string_view s);

std::string clean_value(std::string_view s);
Result<std::string> usable_name(std::string_view s);

}  // namespace text
