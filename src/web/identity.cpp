/*
 * Works out from a request's headers who the client certificate names, whether a page token is
 * that person's, and whether a change comes from the site's own page. The name that
 * certificate_name returns is the key under which page_token_for stores a token and
 * check_page_token looks it up, so a token has to be made before one can match. The token map
 * belongs to the caller and is not locked here. check_change_origin needs nothing but the headers.
 */
#include "web/identity.h"

#include <cstring>
#include <vector>

#include "store/read_file.h"
#include "text/text.h"
#include "text/unicode.h"

namespace web {

namespace {

using text::unicode::ascii_lower;

std::optional<std::string_view> first_header(const NameValues& headers, std::string_view name) {
  for (const auto& [n, v] : headers) {
    if (n == name) return std::string_view(v);
  }
  return std::nullopt;
}

// The components of a DN, unescaped; none when an escape is broken. RDNs
// and the parts of a multi-valued RDN count alike.
std::optional<std::vector<std::string>> dn_components(std::string_view dn) {
  // One empty part from the start keeps parts.back() valid at the first character. CN=Ann\, B,O=X
  // gives two parts, "CN=Ann, B" and "O=X", since only an unescaped comma or plus sign divides.
  std::vector<std::string> parts(1);
  for (std::size_t i = 0; i < dn.size(); ++i) {
    const char c = dn[i];
    if (c == ',' || c == '+') {
      parts.emplace_back();
    } else if (c == '\\') {
      if (i + 1 >= dn.size()) return std::nullopt;
      const int high = text::hex_value(dn[i + 1]);
      if (high < 0) {
        parts.back().push_back(dn[++i]);
        continue;
      }
      if (i + 2 >= dn.size()) return std::nullopt;
      const int low = text::hex_value(dn[i + 2]);
      // Only ASCII may be escaped: bytes of a longer character one by one
      // could be put together into anything.
      if (low < 0 || high >= 8) return std::nullopt;
      // For \2C high is 2 and low is 12, which makes 44, a comma; it is plain text here and
      // divides nothing. With the loop's own step, i += 2 passes the backslash and both digits.
      parts.back().push_back(static_cast<char>(high * 16 + low));
      i += 2;
    } else {
      parts.back().push_back(c);
    }
  }
  return parts;
}

bool is_common_name(std::string_view part) {
  // Four characters mean at least one after the equals sign, so an empty CN= is not counted.
  return part.size() >= 4 && (part[0] == 'C' || part[0] == 'c') &&
         (part[1] == 'N' || part[1] == 'n') && part[2] == '=';
}

// The host without a trailing port: everything after the last colon must be
// digits (or nothing) to count as one.
std::string_view without_port(std::string_view host) {
  // example.org:8443 becomes example.org. In [::1] the text after the last colon is "1]", which is
  // not all digits, so the host stays whole.
  const auto colon = host.rfind(':');
  if (colon == std::string_view::npos) return host;
  for (char c : host.substr(colon + 1)) {
    if (c < '0' || c > '9') return host;
  }
  return host.substr(0, colon);
}

bool same_host(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

std::string other_site(std::string_view what) {
  return "a change from another site (" + std::string(what) + ") is refused";
}

}  // namespace

Result<std::string> certificate_name(const NameValues& headers) {
  const auto verify = first_header(headers, "x-client-verify");
  if (!verify) return fail("no certificate was presented");
  if (*verify != "SUCCESS") {
    return fail("the certificate did not check out (" + std::string(*verify) + ")");
  }
  const std::string_view dn = first_header(headers, "x-client-dn").value_or("");
  std::optional<std::string> name;
  // Stays false for a broken DN, for no common name and for several, so *name is read only after
  // exactly one was found.
  bool single = false;
  if (auto parts = dn_components(dn)) {
    int found = 0;
    for (const std::string& p : *parts) {
      if (!is_common_name(p)) continue;
      if (++found == 1) name = p.substr(3);
    }
    single = found == 1;
  }
  if (!single) {
    return fail("the certificate's subject has no single common name (" + std::string(dn) + ")");
  }
  return text::usable_name(*name);
}

Result<std::string> page_token_for(PageTokens& tokens, const std::string& name) {
  if (auto it = tokens.find(name); it != tokens.end()) return it->second;
  constexpr std::size_t TOKEN_BYTES = 16;
  const store::FileBytes drawn = store::read_file("/dev/urandom", TOKEN_BYTES - 1);
  if (!drawn.ok()) {
    return fail("cannot read /dev/urandom: " + std::string(std::strerror(drawn.err)));
  }
  if (drawn.bytes.size() < TOKEN_BYTES) {
    return fail("cannot read /dev/urandom: the file ended early");
  }
  static constexpr char HEX[] = "0123456789abcdef";
  std::string token;
  token.reserve(32);
  for (char c : drawn.bytes) {
    // Where char is signed, a byte such as 0xAF would give a negative index into HEX; as unsigned
    // it gives "af".
    const auto b = static_cast<unsigned char>(c);
    token.push_back(HEX[b >> 4]);
    token.push_back(HEX[b & 15]);
  }
  // Stored only once complete, so after a failed read the next call tries again.
  tokens.emplace(name, token);
  return token;
}

bool check_page_token(const PageTokens& tokens, const std::string& name,
                      std::string_view presented) {
  const auto it = tokens.find(name);
  if (it == tokens.end()) return false;
  return text::same_secret(it->second, presented);
}

std::optional<std::string> check_change_origin(const NameValues& headers) {
  static constexpr std::string_view JSON = "application/json";
  const std::string_view type = first_header(headers, "content-type").value_or("");
  bool json = type.size() >= JSON.size();
  for (std::size_t i = 0; json && i < JSON.size(); ++i) json = ascii_lower(type[i]) == JSON[i];
  if (!json) return "changes are sent as JSON";

  // A request without this header is judged by Origin alone; when it is there, same-site and none
  // are refused too.
  if (auto site = first_header(headers, "sec-fetch-site"); site && *site != "same-origin") {
    return other_site(*site);
  }
  const auto origin = first_header(headers, "origin");
  if (!origin) return "the browser did not say where the change comes from";
  std::string_view from;
  for (std::string_view scheme : {"https://", "http://"}) {
    if (origin->starts_with(scheme)) {
      from = origin->substr(scheme.size());
      break;
    }
  }
  const std::string_view host = first_header(headers, "host").value_or("");
  from = without_port(from);
  // from is still empty for an Origin such as null, which starts with neither scheme, and that is
  // refused whatever Host says. Ports are dropped on both sides, so example.org:8443 matches
  // Example.org.
  if (from.empty() || !same_host(from, without_port(host))) return other_site(*origin);
  return std::nullopt;
}

}  // namespace web
