// One connection of the web socket from start to end: read the request,
// check that it came through nginx, name the person and find the roles, then
// under the locks serve the page files or the API, and send one answer.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "core/state.h"
#include "result.h"
#include "web/http.h"
#include "web/web_state.h"

namespace web {

// Serves the connection and closes it; nothing it meets ends the process.
void handle_web_request(int fd, std::mutex& state_mu, core::ServerState& st, WebState& web);
// The same, but fd itself is left open for the caller to close: the peer
// sees the end only then, so whatever the caller frees first (the
// connection's slot) is free before the peer can come back.
void answer_web_connection(int fd, std::mutex& state_mu, core::ServerState& st, WebState& web);

// The answer to a request already read; the caller holds no lock.
HttpResponse answer_request(const HttpRequest& req, std::mutex& state_mu, core::ServerState& st,
                            WebState& web);

// True (and the time noted) when the person's last login record is an hour
// old or there is none.
bool login_due(WebInner& inner, const std::string& name, std::uint64_t now_secs);
void record_denied(core::ServerState& st, WebInner& inner, const std::string& name,
                   const std::string& reason, std::uint64_t now_secs, const std::string& time_text);
// Commits one audit entry with origin "web"; a refused commit is dropped.
void record_audit(core::ServerState& st, const std::string& actor, const std::string& key,
                  std::vector<std::string> fields, const std::string& time_text);

// The person named by nginx's client-certificate headers, which must each
// come at most once.
Result<std::string> person_name(const NameValues& headers);

// Whether the web page is closed, from the newest "web" audit entry; cached
// in inner by the newest seq, and brought up to date from the entries since.
bool page_closed(WebInner& inner, const core::ServerState& st);

// The roles of a person through the role cache; the users and roles files are
// read, and id run, with no lock held.
Result<core::RoleSet> cached_roles(WebState& web, const std::string& name);

// The refusal of a request that does not carry the web key; counted through
// the proxy-key log gate.
HttpResponse refuse_without_key();

}  // namespace web
