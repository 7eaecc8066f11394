// Who a web request comes from and whether a change may come from it: the
// person's name from nginx's client-certificate headers, the page token the
// page must send back with each change, and the change's own origin.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "result.h"
#include "web/http.h"

namespace web {

// Each person's page token, keyed by certificate name; kept for the life of
// the process.
using PageTokens = std::unordered_map<std::string, std::string>;

// The one common name of the verified certificate's subject, as a usable
// name; else the refusal.
Result<std::string> certificate_name(const NameValues& headers);

// The person's token, made on first use from 16 bytes of /dev/urandom. The
// caller holds the web mutex, so one person never gets two tokens.
Result<std::string> page_token_for(PageTokens& tokens, const std::string& name);

// Whether presented is the person's token, compared in constant time.
bool check_page_token(const PageTokens& tokens, const std::string& name,
                      std::string_view presented);

// None when the change may go on; else the refusal.
std::optional<std::string> check_change_origin(const NameValues& headers);

}  // namespace web
