/*
 * Adds a place to free-text notes as a "Location: ..." entry after a semicolon, unless an equal
 * entry is already there.
 */
#include <string>
#include <string_view>

#include "model/model.h"
#include "text/text.h"

namespace model {

std::string keep_location_in_notes(std::string_view notes, std::string_view place) {
  std::string note = "Location: " + std::string(place);
  std::string_view trimmed = text::trim(notes);
  if (trimmed.empty()) return note;
  std::string_view rest = notes;
  for (;;) {
    std::size_t semi = rest.find(';');
    // Without a further semicolon, substr(0, npos) is the whole remainder, so the last entry is
    // compared too before the loop ends.
    if (text::trim(rest.substr(0, semi)) == note) return std::string(notes);
    if (semi == std::string_view::npos) break;
    rest.remove_prefix(semi + 1);
  }
  // Keep any leading white space; drop only what trails.
  std::size_t end = static_cast<std::size_t>(trimmed.data() + trimmed.size() - notes.data());
  return std::string(notes.substr(0, end)) + "; " + note;
}

}  // namespace model
