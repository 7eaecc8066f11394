/*
 * Implements the text rules as functions that keep no state between calls. The ones that must
 * respect characters walk UTF-8 with u::decode_at and step by the unit's size, which is at least
 * 1, so malformed input still ends the loop. Lower-casing goes through u::to_lower, with a
 * shortcut for ASCII bytes in the folding and ordering code. parse_whole, parse_date and
 * is_placeholder trim their input first; parse_u64, check_hostname and usable_name take it as it
 * stands. Views returned by trim point into the caller's bytes and must not outlive them.
 */
#include "text/text.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "text/unicode.h"
#include "text/utf8.h"

namespace text {

namespace u = unicode;

namespace {

// The folded bytes of the one character at s[i]: at most three code points
// of four bytes each, and how many bytes of s the character takes.
struct FoldedUnit {
  // Left uninitialised: only the first size bytes mean anything, and only after fold_unit has
  // filled them.
  std::array<char, 12> bytes;
  std::uint8_t size = 0;
  std::uint8_t advance = 0;
};

// Size and advance can differ: U+0130 takes 2 bytes of s, but its full mapping, i and U+0307,
// folds to 3.
void fold_unit(std::string_view s, std::size_t i, FoldedUnit& f) {
  const u::Unit unit = u::decode_at(s, i);
  f.advance = unit.size;
  // The raw byte is kept, not U+FFFD, so two different malformed bytes stay different after
  // folding.
  if (unit.bad) {
    f.bytes[0] = s[i];
    f.size = 1;
    return;
  }
  char32_t cps[3];
  const int n = u::to_lower(unit.cp, cps);
  int size = 0;
  for (int k = 0; k < n; ++k) size += u::encode_utf8(cps[k], f.bytes.data() + size);
  f.size = static_cast<std::uint8_t>(size);
}

// The bytes of fold(s), one at a time, without building the string.
class FoldedStream {
 public:
  // start must be the first byte of a character; from the middle of one, the rest would decode as
  // bad units.
  FoldedStream(std::string_view s, std::size_t start) : s_(s), i_(start) {}

  // The next byte (0 to 255), or -1 at the end.
  int next() {
    // Bytes left over from a longer character go out before i_ is looked at again, since i_ is
    // already past that character.
    if (pos_ < unit_.size) return static_cast<unsigned char>(unit_.bytes[pos_++]);
    if (i_ >= s_.size()) return -1;
    const char c = s_[i_];
    if (static_cast<unsigned char>(c) < 0x80) {
      ++i_;
      return static_cast<unsigned char>(u::ascii_lower(c));
    }
    fold_unit(s_, i_, unit_);
    i_ += unit_.advance;
    // Byte 0 is returned right here, so the next call goes on from byte 1; a folded unit has at
    // least one byte.
    pos_ = 1;
    return static_cast<unsigned char>(unit_.bytes[0]);
  }

 private:
  std::string_view s_;
  std::size_t i_ = 0;
  FoldedUnit unit_;
  std::uint8_t pos_ = 0;
};

// The first code point of the lower-case mapping of the character at s[i];
// moves i past it.
char32_t first_lower(std::string_view s, std::size_t& i) {
  const char c = s[i];
  if (static_cast<unsigned char>(c) < 0x80) {
    ++i;
    return static_cast<unsigned char>(u::ascii_lower(c));
  }
  // A bad byte reads as U+FFFD here, so natural_cmp sees two different bad bytes as equal, while
  // eq_folded tells them apart.
  const u::Unit unit = u::decode_at(s, i);
  i += unit.size;
  char32_t cps[3];
  u::to_lower(unit.cp, cps);
  return cps[0];
}

// Counts a malformed byte as one character, so the result is never more than the byte length.
std::size_t count_chars(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); ++n) i += u::decode_at(s, i).size;
  return n;
}

// The C0 controls, DEL and the C1 controls.
bool is_control(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

std::string quoted(std::string_view s) {
  std::string out = "'";
  u::append_valid(out, s);
  out += "'";
  return out;
}

}  // namespace

// s must not view into out, which is cleared before s is read. Clearing keeps the capacity, which
// is what makes reusing one buffer worthwhile.
void fold_into(std::string_view s, std::string& out) {
  out.clear();
  out.reserve(s.size());
  FoldedUnit unit;
  for (std::size_t i = 0; i < s.size();) {
    const char c = s[i];
    if (static_cast<unsigned char>(c) < 0x80) {
      out.push_back(u::ascii_lower(c));
      ++i;
      continue;
    }
    fold_unit(s, i, unit);
    out.append(unit.bytes.data(), unit.size);
    i += unit.advance;
  }
}

std::string fold(std::string_view s) {
  std::string out;
  fold_into(s, out);
  return out;
}

bool eq_folded(std::string_view a, std::string_view b) {
  if (a == b) return true;
  // While both sides are ASCII, their folded bytes pair up one to one.
  std::size_t i = 0;
  const std::size_t common = std::min(a.size(), b.size());
  for (; i < common; ++i) {
    const auto ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[i]);
    // From the first non-ASCII byte on either side, lengths prove nothing: the three-byte Kelvin
    // sign U+212A folds to the single byte k, so it equals "K".
    if ((ca | cb) >= 0x80) break;
    if (u::ascii_lower(a[i]) != u::ascii_lower(b[i])) return false;
  }
  // When one side has ended, the other still folds to at least one byte.
  if (i == common) return a.size() == b.size();
  // Everything before i was ASCII on both sides, so i is a character boundary in each.
  FoldedStream x(a, i), y(b, i);
  while (true) {
    const int p = x.next();
    // The end marker -1 equals no byte value, so a side that ends first counts as different.
    if (p != y.next()) return false;
    if (p < 0) return true;
  }
}

bool is_white_space(char32_t c) {
  if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
  // The comparator calls two ranges equivalent when they overlap, so searching for the one-point
  // range {c, c} finds the range that holds c. This relies on the table being sorted without
  // overlaps.
  return std::binary_search(u::white_space_ranges().begin(), u::white_space_ranges().end(),
                            u::Range{c, c},
                            [](const u::Range& l, const u::Range& r) { return l.last < r.first; });
}

std::string_view trim(std::string_view s) {
  std::size_t start = 0;
  while (start < s.size()) {
    const u::Unit unit = u::decode_at(s, start);
    if (unit.bad || !is_white_space(unit.cp)) break;
    start += unit.size;
  }
  // An ASCII byte is a unit of its own however the bytes before it decode,
  // so trailing ASCII white space comes off from the back. Anything else at
  // the end is decoded forward, as the start saw the units.
  std::size_t end = s.size();
  while (end > start) {
    const auto b = static_cast<unsigned char>(s[end - 1]);
    if (b >= 0x80) break;
    // Ends early for the common case of a last character that is ASCII and not white space,
    // without decoding the middle.
    if (!is_white_space(b)) return s.substr(start, end - start);
    --end;
  }
  s = s.substr(0, end);
  // Stays at start when only white space follows, which gives an empty view. For "a", U+00A0,
  // space, the loop above drops the space, then end is set to 1 after "a" and U+00A0 does not move
  // it.
  end = start;
  for (std::size_t i = start; i < s.size();) {
    const u::Unit unit = u::decode_at(s, i);
    i += unit.size;
    if (unit.bad || !is_white_space(unit.cp)) end = i;
  }
  return s.substr(start, end - start);
}

bool is_placeholder(std::string_view s) {
  const std::string_view t = trim(s);
  // The longest placeholder has 3 bytes, so longer text is turned away before it is copied. Empty
  // text is not a placeholder.
  if (t.empty() || t.size() > 3) return false;
  std::string lower(t);
  for (char& c : lower) c = u::ascii_lower(c);
  return lower == "n/a" || lower == "na" || lower == "--" || lower == "-";
}

namespace {

// Skips empty parts together with their separator: "A", "" and "B" joined by ", " give "A, B".
template <class Parts>
std::string join_parts(std::string_view sep, const Parts& parts) {
  std::string out;
  for (const auto& p : parts) {
    if (std::string_view(p).empty()) continue;
    // An empty out means no part has been written yet, because skipped parts add nothing.
    if (!out.empty()) out += sep;
    out += p;
  }
  return out;
}

}  // namespace

std::string join_present(std::string_view sep, std::span<const std::string> parts) {
  return join_parts(sep, parts);
}

std::string join_present(std::string_view sep, std::initializer_list<std::string_view> parts) {
  return join_parts(sep, parts);
}

bool names_cable(std::string_view s) {
  // Only whether a word is one of a few short ASCII words matters, so a word
  // is kept only while it could still be one of them.
  static constexpr std::string_view kWords[] = {"cable", "cables", "cord",
                                                "cords", "fiber",  "fibre"};
  // One longer than the longest word, "cables", so a seven-letter word is stored whole and matches
  // nothing rather than being cut to a false match.
  char word[7];
  std::size_t len = 0;
  bool candidate = true;
  auto word_ends = [&]() {
    // candidate must be tested before the view is made: len goes on counting past the size of
    // word, and only candidate being false keeps the view from reading beyond it.
    const bool hit = len > 0 && candidate &&
                     std::find(std::begin(kWords), std::end(kWords), std::string_view(word, len)) !=
                         std::end(kWords);
    len = 0;
    candidate = true;
    return hit;
  };
  for (std::size_t i = 0; i < s.size();) {
    const u::Unit unit = u::decode_at(s, i);
    i += unit.size;
    char32_t cps[3];
    const int n = unit.bad ? 0 : u::to_lower(unit.cp, cps);
    // A bad byte has no mapping and so ends the word, as punctuation does.
    if (n == 0 && word_ends()) return true;
    for (int k = 0; k < n; ++k) {
      // Digits belong to a word: "cable-7" names a cable, "cable7" does not.
      if (!u::is_alphanumeric(cps[k])) {
        if (word_ends()) return true;
        continue;
      }
      if (cps[k] < 0x80 && len < sizeof word) {
        word[len++] = static_cast<char>(cps[k]);
      } else {
        candidate = false;
        ++len;
      }
    }
  }
  // The last word has no character after it to end it, so it is checked here.
  return word_ends();
}

std::optional<std::uint32_t> parse_whole(std::string_view s) {
  const std::string_view t = trim(s);
  // Nine digits give at most 999999999, which fits in 32 bits, so the sum below needs no overflow
  // check. Leading zeros count towards the nine.
  if (t.empty() || t.size() > 9) return std::nullopt;
  std::uint32_t v = 0;
  for (char c : t) {
    if (!u::is_ascii_digit(c)) return std::nullopt;
    v = v * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return v;
}

// Orders "sw2" before "sw10" and ignores case. Equal does not mean the same bytes: "a1" and "A01"
// compare equal.
std::strong_ordering natural_cmp(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  while (true) {
    if (i >= a.size())
      return j >= b.size() ? std::strong_ordering::equal : std::strong_ordering::less;
    if (j >= b.size()) return std::strong_ordering::greater;
    if (u::is_ascii_digit(a[i]) && u::is_ascii_digit(b[j])) {
      // Runs are compared as digit strings, so any length works.
      std::size_t ea = i, eb = j;
      while (ea < a.size() && u::is_ascii_digit(a[ea])) ++ea;
      while (eb < b.size() && u::is_ascii_digit(b[eb])) ++eb;
      while (i < ea && a[i] == '0') ++i;
      while (j < eb && b[j] == '0') ++j;
      // With leading zeros skipped, the longer run is the larger number: 2 has one digit and 10
      // has two. Runs of one length compare as text in numeric order.
      if (ea - i != eb - j)
        return ea - i < eb - j ? std::strong_ordering::less : std::strong_ordering::greater;
      const auto c = a.substr(i, ea - i).compare(b.substr(j, eb - j));
      if (c != 0) return c < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
      i = ea;
      j = eb;
      continue;
    }
    const char32_t ca = first_lower(a, i);
    const char32_t cb = first_lower(b, j);
    if (ca != cb) return ca < cb ? std::strong_ordering::less : std::strong_ordering::greater;
  }
}

void sort_natural(std::vector<std::string>& v) {
  // Stable, so names that natural_cmp calls equal keep the order they came in.
  std::stable_sort(v.begin(), v.end(), [](const std::string& a, const std::string& b) {
    return natural_cmp(a, b) < 0;
  });
}

std::string Date::text() const {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", year, month, day);
  return buf;
}

Result<Date> parse_date(std::string_view s) {
  static const char kNotADate[] = "Not a date. Write it as YYYY-MM-DD, for example 2025-03-09";
  const std::string_view t = trim(s);
  std::string_view parts[3];
  std::size_t count = 0, start = 0;
  // Runs one step past the last character, so that the end of the text closes the last part as a
  // separator would. Separators may be mixed: "2025/3-9" is read.
  for (std::size_t i = 0; i <= t.size(); ++i) {
    if (i < t.size() && t[i] != '-' && t[i] != '/' && t[i] != '.') continue;
    // Must come before the store below, which a fourth part would take past the end of parts.
    if (count == 3) return fail(kNotADate);
    parts[count++] = t.substr(start, i - start);
    start = i + 1;
  }
  if (count != 3) return fail(kNotADate);
  int values[3];
  // Year has exactly four digits, month and day one or two. The limits also reject empty parts and
  // keep the values far from overflow.
  const std::size_t min_len[3] = {4, 1, 1}, max_len[3] = {4, 2, 2};
  for (int k = 0; k < 3; ++k) {
    const std::string_view p = parts[k];
    if (p.size() < min_len[k] || p.size() > max_len[k]) return fail(kNotADate);
    values[k] = 0;
    for (char c : p) {
      if (!u::is_ascii_digit(c)) return fail(kNotADate);
      values[k] = values[k] * 10 + (c - '0');
    }
  }
  const Date d{values[0], values[1], values[2]};
  if (d.year < 1900 || d.year > 2200) return fail("The year must be between 1900 and 2200");
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Has to precede the kDays lookup, which is indexed by month - 1.
  if (d.month < 1 || d.month > 12) return fail("That day does not exist in the calendar");
  // 2000 is a leap year, 1900 and 2100 are not.
  const bool leap = (d.year % 4 == 0 && d.year % 100 != 0) || d.year % 400 == 0;
  const int days = d.month == 2 && leap ? 29 : kDays[d.month - 1];
  if (d.day < 1 || d.day > days) return fail("That day does not exist in the calendar");
  return d;
}

Status check_hostname(std::string_view s) {
  if (s.empty() || s == ".") return fail("A hostname needs at least one letter or digit");
  // One final dot is allowed. "host.." still ends in a dot after this, and its empty last part is
  // refused below.
  if (s.back() == '.') s.remove_suffix(1);
  if (count_chars(s) > 253) return fail("A hostname is at most 253 characters");
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = s.find('.', start);
    const std::size_t end = dot == std::string_view::npos ? s.size() : dot;
    const std::string_view part = s.substr(start, end - start);
    if (part.empty()) return fail("A hostname has no empty parts (two dots together)");
    if (count_chars(part) > 63) {
      return fail(quoted(part) +
                  " is longer than 63 characters; each part of a hostname is at most 63");
    }
    for (std::size_t i = 0; i < part.size();) {
      const u::Unit unit = u::decode_at(part, i);
      const char32_t c = unit.cp;
      const bool allowed =
          (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
      // A malformed byte has cp U+FFFD and is refused here too. An accepted name is therefore pure
      // ASCII, where the character limits above are byte limits as well.
      if (!allowed) {
        return fail("A hostname holds letters, digits, hyphens and dots, not " +
                    quoted(part.substr(i, unit.size)));
      }
      i += unit.size;
    }
    if (part.front() == '-' || part.back() == '-') {
      return fail(quoted(part) + " starts or ends with a hyphen; hostnames may not");
    }
    if (dot == std::string_view::npos) return Status::success();
    start = dot + 1;
  }
}

std::string clean_value(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const u::Unit unit = u::decode_at(s, i);
    const char32_t c = unit.cp;
    if (unit.bad) {
      out.push_back(s[i]);
    } else if ((c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
               (c >= 0x2060 && c <= 0x2064) || (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF) {
      // zero-width and direction marks are dropped
    } else if (is_control(c) || c == 0x2028 || c == 0x2029) {
      // A space rather than nothing, so that "a", TAB, "b" does not become one word. Runs are not
      // merged: CR LF leaves two spaces.
      out.push_back(' ');
    } else {
      out.append(s.substr(i, unit.size));
    }
    i += unit.size;
  }
  // Trimming comes last, so spaces made from control characters at the ends go too.
  const std::string_view t = trim(out);
  if (t.size() == out.size()) return out;
  return std::string(t);
}

namespace {

std::string escaped_name(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    const u::Unit unit = u::decode_at(s, i);
    const char32_t c = unit.cp;
    const bool at_start = i == 0;
    // Moved on before the switch, because its cases continue the loop directly; at_start has to be
    // taken before this.
    i += unit.size;
    switch (c) {
      case '\t':
        out += "\\t";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case '\0':
        out += "\\0";
        continue;
      case '\\':
        out += "\\\\";
        continue;
      case '"':
        out += "\\\"";
        continue;
      case '\'':
        out += "\\'";
        continue;
      default:
        break;
    }
    // A combining mark in first place would attach to the opening quote that usable_name puts
    // before the name, so it is written as a number.
    if (!u::is_printable(c) || (at_start && u::is_combining_mark(c))) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(c));
      out += buf;
    } else {
      u::append_utf8(out, c);
    }
  }
  return out;
}

}  // namespace

Result<std::string> usable_name(std::string_view s) {
  // The empty test guards front(). Length is counted in characters, not bytes.
  bool usable = !s.empty() && s.front() != '-' && is_valid_utf8(s) && count_chars(s) <= 64;
  for (std::size_t i = 0; usable && i < s.size();) {
    const u::Unit unit = u::decode_at(s, i);
    // White space is refused anywhere, also inside: names are not trimmed or changed, only
    // accepted or refused.
    if (is_white_space(unit.cp) || is_control(unit.cp)) usable = false;
    i += unit.size;
  }
  if (!usable) return fail("'" + escaped_name(s) + "' is not a usable name");
  return std::string(s);
}

std::optional<std::uint64_t> parse_u64(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    auto d = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying whether v * 10 + d would overflow. With v at 1844674407370955161, d
    // = 5 passes and gives the largest value; d = 6 lowers the limit to 1844674407370955160 and
    // fails.
    if (v > (UINT64_MAX - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> decode_hex_escapes(std::string_view s, std::string_view mark) {
  std::string out;
  out.reserve(s.size());
  // mark must not be empty, since its first byte is read below.
  const std::size_t m = mark.size();
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != mark.front()) {
      out.push_back(s[i]);
      continue;
    }
    // Room is needed for the mark and two digits. In "a%2Fb" with mark "%", i is 1 and 3 < 5
    // holds; the digits 2 and 15 give byte 47, "/".
    if (i + m + 1 >= s.size() || s.substr(i, m) != mark) return std::nullopt;
    const int hi = hex_value(s[i + m]);
    const int lo = hex_value(s[i + m + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<char>(hi * 16 + lo));
    // One less than the escape's length; the loop's own ++i adds the rest.
    i += m + 1;
  }
  return out;
}

std::string octal(unsigned bits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%o", bits);
  return buf;
}

bool same_secret(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  // Differences are gathered, not returned at the first one, so the loop runs as long wherever the
  // bytes differ. Equal sizes keep both indexes in range.
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace text
