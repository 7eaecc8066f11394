/*
 * Takes a web connection from its first byte to its one answer. answer_web_connection reads the
 * request, answer_request decides, and the answer is sent after the locks are released, so a slow
 * reader does not hold up other requests. Within answer_request the slow work (roles, the change's
 * body) is done before locking; then the state mutex is taken, and after it the web mutex, which
 * guards everything in WebInner. The role cache has its own mutex, held only for the lookup and
 * the insert. Checks run from the web key through the closed switch, the name and the roles to the
 * route, and the first that fails gives the answer.
 */
#include "web/pipeline.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <utility>

#include "core/access.h"
#include "core/clock.h"
#include "core/commit.h"
#include "core/log_gate.h"
#include "core/repeat_gate.h"
#include "store/sys.h"
#include "text/text.h"
#include "web/answers.h"
#include "web/change_handler.h"
#include "web/identity.h"
#include "web/pages.h"
#include "web/query.h"

namespace web {

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr std::uint64_t LOGIN_EVERY = 3600;
constexpr std::int64_t ROLE_CACHE_SECONDS = 9;
constexpr std::size_t ROLE_CACHE_PURGE_ABOVE = 4095;

const char* const CLOSED_BODY =
    "{\"error\":\"An administrator has closed the web page. The data is still there; it is not "
    "shown here until an administrator opens the page again.\",\"closed\":true}";

core::LogGate& proxy_key_gate() {
  static core::LogGate gate;
  return gate;
}

// Whole seconds from `at` to `t`; none when `at` lies after `t`.
std::int64_t seconds_between(SteadyClock::time_point at, SteadyClock::time_point t) {
  // Another thread may have stored its entry after this one read the clock; such an entry counts
  // as fresh. Parts of a second are cut off, so 9.9 seconds give 9.
  if (at > t) return 0;
  return std::chrono::duration_cast<std::chrono::seconds>(t - at).count();
}

bool carries_web_key(const NameValues& headers, const std::string& web_key) {
  const std::string* presented = nullptr;
  for (const auto& [name, value] : headers) {
    if (name != "x-cv-proxy-key") continue;
    // A second key header refuses the request even if both values are right, as nothing tells
    // which one the proxy set.
    if (presented) return false;
    presented = &value;
  }
  return presented && !web_key.empty() && text::same_secret(*presented, web_key);
}

struct Page {
  std::string_view path;
  // The address of the view, not a copy: the views are defined in another source file and might
  // not be initialized yet when PAGES is. page_body also finds its body by this address.
  const std::string_view* bytes;
  const char* content_type;
};

const Page PAGES[] = {
    {"/", &pages::INDEX_HTML, CONTENT_HTML},
    {"/index.html", &pages::INDEX_HTML, CONTENT_HTML},
    {"/app.js", &pages::APP_JS, CONTENT_JS},
    {"/app.css", &pages::APP_CSS, CONTENT_CSS},
    {"/favicon.svg", &pages::FAVICON_SVG, CONTENT_SVG},
};

// The page files' bodies, made once and shared by every answer.
std::shared_ptr<const std::string> page_body(const std::string_view* bytes) {
  static const auto bodies = [] {
    std::vector<std::pair<const std::string_view*, std::shared_ptr<const std::string>>> v;
    for (const std::string_view* b :
         {&pages::INDEX_HTML, &pages::APP_JS, &pages::APP_CSS, &pages::FAVICON_SVG}) {
      v.emplace_back(b, std::make_shared<const std::string>(*b));
    }
    return v;
  }();
  for (const auto& [b, body] : bodies) {
    if (b == bytes) return body;
  }
  return nullptr;
}

HttpResponse json_ok(std::string body) {
  HttpResponse r;
  r.body = std::move(body);
  return r;
}

HttpResponse json_ok(std::shared_ptr<const std::string> body) {
  HttpResponse r;
  r.shared_body = std::move(body);
  return r;
}

}  // namespace

std::optional<FileStamp> file_stamp(const std::string& path) {
  struct stat s {};
  if (store::sys_stat(path, &s) != 0) return std::nullopt;
  FileStamp f;
  // A file replaced by rename shows in the inode, and an edit in place in the times or size. The
  // change time moves even when a tool sets the modification time back.
  f.inode = static_cast<std::uint64_t>(s.st_ino);
#ifdef __APPLE__
  f.mtime_sec = s.st_mtimespec.tv_sec;
  f.mtime_nsec = s.st_mtimespec.tv_nsec;
  f.ctime_sec = s.st_ctimespec.tv_sec;
  f.ctime_nsec = s.st_ctimespec.tv_nsec;
#else
  f.mtime_sec = s.st_mtim.tv_sec;
  f.mtime_nsec = s.st_mtim.tv_nsec;
  f.ctime_sec = s.st_ctim.tv_sec;
  f.ctime_nsec = s.st_ctim.tv_nsec;
#endif
  f.size = static_cast<std::int64_t>(s.st_size);
  return f;
}

bool login_due(WebInner& inner, const std::string& name, std::uint64_t now_secs) {
  auto it = inner.logins.find(name);
  // A login noted at 1000 is due again at 4600. The first test keeps the sum from wrapping round
  // for a time near the top of the range, which would make every request due.
  if (it != inner.logins.end() &&
      (it->second > UINT64_MAX - LOGIN_EVERY || now_secs < it->second + LOGIN_EVERY)) {
    return false;
  }
  inner.logins[name] = now_secs;
  return true;
}

void record_audit(core::ServerState& st, const std::string& actor, const std::string& key,
                  std::vector<std::string> fields, const std::string& time_text) {
  const core::Change change = core::Audit{"", key, std::move(fields)};
  (void)core::commit_changes(st, std::span<const core::Change>(&change, 1), actor, "web",
                             time_text);
}

void record_denied(core::ServerState& st, WebInner& inner, const std::string& name,
                   const std::string& reason, std::uint64_t now_secs,
                   const std::string& time_text) {
  // Counted by name alone, so different reasons for one person share the same gate. What is held
  // back is not lost: its count goes into the text of the next entry written.
  const core::RepeatVerdict v = core::note_repeat(inner.refusals, name, now_secs);
  if (!v.due) return;
  record_audit(st, name, "denied", {core::with_repeats(reason, v.held_back)}, time_text);
}

// certificate_name looks only at the first header of each name, so duplicates must be ruled out
// before it is called. A missing header passes the count and is refused there.
Result<std::string> person_name(const NameValues& headers) {
  int verify = 0, dn = 0;
  for (const auto& [name, value] : headers) {
    verify += name == "x-client-verify";
    dn += name == "x-client-dn";
  }
  // Two of either leave open which one names the person.
  if (verify > 1 || dn > 1) return fail("the client-certificate headers came more than once");
  return certificate_name(headers);
}

bool page_closed(WebInner& inner, const core::ServerState& st) {
  const std::uint64_t newest = st.newest_seq();
  if (inner.closed_state != ClosedState::Unknown && inner.closed_seq == newest) {
    return inner.closed_state == ClosedState::Closed;
  }
  // Only the entries since the state was last worked out can change it; a
  // journal that moved back is read again from its newest entry.
  const bool known = inner.closed_state != ClosedState::Unknown && inner.closed_seq < newest;
  // With Open known at seq 40 and the newest now 45, only 45 down to 41 are read, and Open stays
  // if none of them is a web entry. When nothing is known the whole journal may be read, and one
  // without such an entry means open.
  ClosedState state = known ? inner.closed_state : ClosedState::Open;
  const auto& entries = st.journal.entries;
  for (std::size_t i = entries.size(); i-- > 0;) {
    const journal::JournalEntry& e = entries[i];
    if (known && e.seq <= inner.closed_seq) break;
    // The entry's key decides, not its origin: a login record has the key "login" and web only as
    // a field, so it does not touch the switch.
    if (e.op != journal::JournalOp::Aud || e.key() != "web") continue;
    const auto fields = e.fields();
    state = fields.size() >= 1 && fields[0] == "closed" ? ClosedState::Closed : ClosedState::Open;
    break;
  }
  inner.closed_state = state;
  inner.closed_seq = newest;
  return state == ClosedState::Closed;
}

Result<core::RoleSet> cached_roles(WebState& web, const std::string& name) {
  // Stamped before the files are read. If one changes in between, the entry holds the old stamp
  // and the next call reads again; stamped afterwards, old roles could pass under the new stamp.
  auto users = file_stamp(web.folder + "/users");
  auto roles = file_stamp(web.folder + "/roles");
  const SteadyClock::time_point t = SteadyClock::now();
  {
    std::lock_guard lock(web.role_cache_mu);
    auto it = web.role_cache.find(name);
    // The stamps catch edits to the two files; the age limit catches what they cannot show, such
    // as a change in what id reports. A missing file has no stamp, and two missing stamps are
    // equal, so refusals are cached as well.
    if (it != web.role_cache.end() && it->second.users_stamp == users &&
        it->second.roles_stamp == roles &&
        seconds_between(it->second.at, t) <= ROLE_CACHE_SECONDS) {
      return it->second.result;
    }
  }
  Result<core::RoleSet> result = fail("");
  if (auto lists = core::load_users_and_roles(web.folder); !lists) {
    result = lists.failure();
  } else {
    result = core::resolve_roles(*lists, name);
  }
  std::lock_guard lock(web.role_cache_mu);
  // Only entries past their age go, so this is no hard limit: with more than 4095 fresh ones the
  // map still grows.
  if (web.role_cache.size() > ROLE_CACHE_PURGE_ABOVE) {
    std::erase_if(web.role_cache, [t](const auto& kv) {
      return seconds_between(kv.second.at, t) > ROLE_CACHE_SECONDS;
    });
  }
  web.role_cache.insert_or_assign(name, RoleCacheEntry{users, roles, t, result});
  return result;
}

HttpResponse refuse_without_key() {
  proxy_key_gate().print("refused web requests that did not carry the web key (not from nginx)");
  return json_error(403, "This did not come through the web server");
}

HttpResponse answer_request(const HttpRequest& req, std::mutex& state_mu, core::ServerState& st,
                            WebState& web) {
  // Comes first because the certificate headers say something about the person only if nginx set
  // them.
  if (!carries_web_key(req.headers, web.web_key)) return refuse_without_key();

  const bool api = req.path.starts_with("/api/");
  // The roles are looked up before the state is locked.
  const Result<std::string> name = api ? person_name(req.headers) : fail("");
  std::optional<core::RoleLookup> lookup;
  if (name) lookup.emplace(*name, cached_roles(web, *name));
  // A change's body is read before the lock too; it is answered, or its
  // refusal given, only where the route below comes to it.
  const bool change = req.path == "/api/v1/change" && req.method == "POST";
  std::optional<ChangeBody> change_body;
  if (change && name) change_body.emplace(read_change_body(req.body));

  const std::uint64_t now_secs = core::wall_seconds();
  std::lock_guard state_lock(state_mu);
  std::lock_guard inner_lock(web.inner_mu);
  WebInner& inner = web.inner;
  // Taken under the lock: a time read before the wait could be older than that of entries
  // committed meanwhile.
  const std::string time_text = core::now_text();

  if (req.path == "/api/v1/change" && req.method != "POST") {
    HttpResponse r = json_error(405, "changes are sent with POST");
    r.allow_post = true;
    return r;
  }
  if (req.path != "/api/v1/change" && req.method != "GET" && req.method != "HEAD") {
    return json_error(405, "this address only reads");
  }
  // The page files need neither a name nor an open page, so the browser can still load the page
  // and show why the API refuses.
  for (const Page& p : PAGES) {
    if (req.path != p.path) continue;
    HttpResponse r;
    r.shared_body = page_body(p.bytes);
    r.content_type = p.content_type;
    r.cacheable = true;
    return r;
  }
  if (!api) return json_error(404, "there is nothing here");

  if (page_closed(inner, st)) {
    HttpResponse r;
    r.status = 503;
    r.body = CLOSED_BODY;
    return r;
  }

  if (!name) return json_error(403, name.error());
  const Result<core::RoleSet> roles = core::roles_for_name(lookup, web.folder, *name);
  if (!roles) {
    // Recorded for this one address only, so the other API calls of a person who is not let in add
    // nothing to the journal.
    if (req.path == "/api/v1/me") {
      record_denied(st, inner, *name, "not let in: " + roles.error(), now_secs, time_text);
    }
    return json_error(403, "Not let in: " + roles.error());
  }
  if (login_due(inner, *name, now_secs)) {
    record_audit(st, *name, "login", {"web", core::roles_text(*roles)}, time_text);
  }

  if (req.path == "/api/v1/me") {
    auto token = page_token_for(inner.page_tokens, *name);
    if (!token) return json_error(500, token.error());
    return json_ok(me_json(*name, *roles, *token));
  }
  if (req.path == "/api/v1/schema") return json_ok(schema_json());
  if (req.path == "/api/v1/data") return json_ok(data_json(inner.data_cache, st));
  if (req.path == "/api/v1/last") return json_ok(last_json(st.journal));
  if (req.path == "/api/v1/checks") return json_ok(checks_json(inner.checks_cache, st));
  if (req.path == "/api/v1/choices") return choices_json(st.model, req.query);
  if (req.path == "/api/v1/history") return history_answer(st.journal.entries, *roles, req.query);
  if (req.path == "/api/v1/change") {
    // Origin and token come before the role check, so a request sent by another site leaves no
    // "denied" entry under the person's name.
    if (auto refused = check_change_origin(req.headers)) return json_error(403, *refused);
    if (!check_page_token(inner.page_tokens, *name,
                          header_value(req.headers, "x-csrf-token").value_or(""))) {
      return json_error(403, "the page's token is missing or old; reload the page");
    }
    if (!roles->editor) {
      const std::string held = core::roles_text(*roles);
      record_denied(st, inner, *name, "may not change data (roles: " + held + ")", now_secs,
                    time_text);
      return json_error(403, *name + " may look but not change (roles: " + held + ")");
    }
    // change_body is set by now: other methods were answered with 405, and a request without a
    // name was refused above.
    return handle_change(st, *name, std::move(*change_body), time_text);
  }
  return json_error(404, "no such part of the API");
}

void handle_web_request(int fd, std::mutex& state_mu, core::ServerState& st, WebState& web) {
  answer_web_connection(fd, state_mu, st, web);
  store::sys_close(fd);
}

void answer_web_connection(int fd, std::mutex& state_mu, core::ServerState& st, WebState& web) {
  timeval tv{SEND_SECONDS, 0};
  (void)store::sys_setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  // The copy refers to the same socket, so the send timeout set on fd holds for out too.
  const int out = store::sys_dup(fd);
  if (out < 0) return;
  // A fixed point on the steady clock, so setting the wall clock neither shortens nor stretches
  // the time for reading.
  const auto deadline = SteadyClock::now() + std::chrono::seconds(REQUEST_SECONDS);
  ReadOutcome got = read_request(fd, deadline);
  HttpResponse answer;
  bool head_only = false;
  if (!got.request) {
    answer = std::move(got.refusal);
    // A HEAD answer never carries a body, not even a refusal's.
    head_only = got.method == "HEAD";
  } else {
    answer = answer_request(*got.request, state_mu, st, web);
    head_only = got.request->method == "HEAD";
  }
  (void)send_response(out, answer, head_only);
  // Closing the copy does not end the connection; that happens when the caller closes fd.
  store::sys_close(out);
}

}  // namespace web
