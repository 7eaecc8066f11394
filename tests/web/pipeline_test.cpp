/*
 * Runs whole requests through answer_request against a real state on a temporary folder, and
 * checks the answers together with the audit entries they leave in the journal. The fixture writes
 * a users file, builds requests that carry the web key and, if asked, a certificate, and reads the
 * journal back as plain lines. The tests follow the gates in turn: the web key, the method and
 * path, the closed switch, the certificate, the roles and the page token. Others reach into the
 * role cache, the login timer and the closed switch directly, and the last test goes through a
 * socket.
 */
#include "web/pipeline.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "core/commit.h"
#include "fixture.h"
#include "support/read_to_end.h"
#include "web/pages.h"

namespace web {
namespace {

// The server side and the requests both take this value, so a test breaks the match by altering
// one of them.
const std::string KEY(64, 'a');

class Pipeline : public web_test::StateTest {
 protected:
  void SetUp() override {
    StateTest::SetUp();
    // A failed ASSERT in the base SetUp returns from that function alone, so this one has to stop
    // by itself before it uses the state.
    if (HasFatalFailure()) return;
    web.folder = dir.path();
    web.web_key = KEY;
    // Three people with growing roles; zed, used further down, is left out on purpose to play the
    // unregistered one.
    write_users("ann viewer\ned viewer,editor\nboss viewer,editor,admin\n");
  }

  void write_users(const std::string& text) {
    const std::string path = dir.path() + "/users";
    // The stream is a temporary and closes at the end of this statement, so the text is in the
    // file before the mode is set or a request reads it.
    std::ofstream(path, std::ios::trunc) << text;
    ::chmod(path.c_str(), 0600);
  }

  HttpRequest request(std::string method, std::string path, const std::string& who = "") {
    HttpRequest r;
    r.method = std::move(method);
    r.path = std::move(path);
    // The key goes in first, and tests that spoil it rely on finding it at headers[0].
    r.headers.emplace_back("x-cv-proxy-key", KEY);
    // An empty name means that no certificate headers are sent at all.
    if (!who.empty()) {
      r.headers.emplace_back("x-client-verify", "SUCCESS");
      r.headers.emplace_back("x-client-dn", "CN=" + who + ",O=Example");
    }
    return r;
  }

  // Calls the pipeline directly, with no socket and no parsing, so a test can give it a request
  // that the reader would have changed or refused.
  HttpResponse ask(const HttpRequest& r) { return answer_request(r, mu, st, web); }
  HttpResponse get(const std::string& path, const std::string& who = "") {
    return ask(request("GET", path, who));
  }

  // The audit entries of the journal as "actor key field".
  std::vector<std::string> audits() const {
    std::vector<std::string> out;
    for (const auto& e : st.journal.entries) {
      // Row changes share the journal with audit entries and are passed over.
      if (e.op != journal::JournalOp::Aud) continue;
      std::string line = std::string(e.actor()) + " " + std::string(e.key());
      for (auto f : e.fields()) line += " " + std::string(f);
      out.push_back(line);
    }
    return out;
  }

  // The switch is an audit entry under the key web, written through the commit like other entries.
  // An empty list is allowed and also opens the page.
  void switch_page(std::vector<std::string> fields) {
    const core::Change c = core::Audit{"", "web", std::move(fields)};
    ASSERT_TRUE(core::commit_changes(st, std::span<const core::Change>(&c, 1), "boss", "tui",
                                     "2026-01-01T00:00:00Z")
                    .ok());
  }

  // The text may sit in the response itself or in its shared body, and response_body covers both.
  static std::string body(const HttpResponse& r) { return std::string(response_body(r)); }

  std::mutex mu;
  WebState web;
};

// First in the file: the proxy-key gate is one per process, and this test
// counts its first line.
TEST_F(Pipeline, WithoutTheWebKeyNothingIsServedAndOneLineIsLogged) {
  std::vector<HttpRequest> refused;
  HttpRequest none = request("GET", "/");
  none.headers.clear();
  refused.push_back(none);
  // The right key sent twice is refused too.
  HttpRequest twice = request("GET", "/api/v1/me", "ann");
  twice.headers.emplace_back("x-cv-proxy-key", KEY);
  refused.push_back(twice);
  HttpRequest wrong = request("GET", "/");
  // Same length and wrong only in the last character, so a comparison that ended early would let
  // it through.
  wrong.headers[0].second = std::string(63, 'a') + "b";
  refused.push_back(wrong);
  HttpRequest shorter = request("POST", "/nowhere");
  shorter.headers[0].second = KEY.substr(1);
  refused.push_back(shorter);
  ::testing::internal::CaptureStderr();
  for (const HttpRequest& r : refused) {
    HttpResponse a = ask(r);
    EXPECT_EQ(a.status, 403);
    EXPECT_EQ(body(a), "{\"error\":\"This did not come through the web server\"}");
  }
  // With no key set on the server an empty header would equal it, so this case must be refused
  // separately.
  web.web_key.clear();
  HttpRequest empty_key = request("GET", "/");
  empty_key.headers[0].second = "";
  EXPECT_EQ(ask(empty_key).status, 403);
  // Five refusals give a single line that counts 1, because it is written at the first one and the
  // other four are held back.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "corvaned: refused web requests that did not carry the web key (not from nginx) (1 "
            "since the last "
            "such message)\n");
  // None of the refused requests, not even the one naming ann, may leave an entry.
  EXPECT_TRUE(st.journal.entries.empty());
}

TEST_F(Pipeline, MethodsAndPageFiles) {
  const HttpResponse root = get("/");
  EXPECT_EQ(root.status, 200);
  EXPECT_TRUE(root.cacheable);
  EXPECT_STREQ(root.content_type, CONTENT_HTML);
  EXPECT_EQ(body(root), pages::INDEX_HTML);
  EXPECT_EQ(body(get("/index.html")), body(root));
  // A query on a page file is ignored, so /app.js?v=2 gives the same script.
  HttpRequest with_query = request("GET", "/app.js");
  with_query.query = {{"v", "2"}};
  EXPECT_EQ(body(ask(with_query)), pages::APP_JS);
  EXPECT_STREQ(get("/app.css").content_type, CONTENT_CSS);
  EXPECT_STREQ(get("/favicon.svg").content_type, CONTENT_SVG);

  struct Case {
    std::string method, path;
    int status;
    std::string message;
    bool allow_post;
  };
  // The method is judged before the path, so a POST to an unknown address gets 405 and not 404.
  // Methods are matched in exact letter case, which makes a small get a wrong method. Only the
  // change address offers POST. /api alone lies outside the API and gets the general 404, while an
  // unknown name below /api/v1/ gets the API's own.
  const std::vector<Case> cases = {
      {"POST", "/", 405, "this address only reads", false},
      {"GET", "/api/v1/change", 405, "changes are sent with POST", true},
      {"HEAD", "/api/v1/change", 405, "changes are sent with POST", true},
      {"POST", "/nowhere", 405, "this address only reads", false},
      {"get", "/", 405, "this address only reads", false},
      {"GET", "/nowhere", 404, "there is nothing here", false},
      {"GET", "/api", 404, "there is nothing here", false},
      {"GET", "/api/v1/nowhere", 404, "no such part of the API", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method + " " + c.path);
    // The certificate is needed for /api/v1/nowhere, which would otherwise be refused for want of
    // a person before its name is looked up.
    HttpResponse a = ask(request(c.method, c.path, "ann"));
    EXPECT_EQ(a.status, c.status);
    EXPECT_EQ(body(a), "{\"error\":\"" + c.message + "\"}");
    EXPECT_EQ(a.allow_post, c.allow_post);
    EXPECT_FALSE(a.cacheable);
  }
}

TEST_F(Pipeline, AClosedPageAnswersEveryApiPathButStillServesItsFiles) {
  const std::string closed =
      "{\"error\":\"An administrator has closed the web page. The data is still there; it is not "
      "shown here until "
      "an administrator opens the page again.\",\"closed\":true}";
  switch_page({"closed"});
  // The unknown address answers 503 as well, so the switch is asked before the API name is looked
  // up.
  for (const char* path : {"/api/v1/me", "/api/v1/data", "/api/v1/nowhere"}) {
    HttpResponse a = get(path, "ann");
    EXPECT_EQ(a.status, 503) << path;
    EXPECT_EQ(body(a), closed) << path;
  }
  EXPECT_EQ(get("/api/v1/me").status, 503);  // no certificate: the switch comes first
  EXPECT_EQ(get("/").status, 200);
  switch_page({"open"});
  EXPECT_EQ(get("/api/v1/last", "ann").status, 200);
  switch_page({"closed"});
  EXPECT_EQ(get("/api/v1/last", "ann").status, 503);
  // The newest entry for the switch counts, and one without fields means open.
  switch_page({});
  EXPECT_EQ(get("/api/v1/last", "ann").status, 200);
}

TEST_F(Pipeline, TheCertificateNamesThePersonOnce) {
  HttpResponse none = get("/api/v1/me");
  EXPECT_EQ(none.status, 403);
  EXPECT_EQ(body(none), "{\"error\":\"no certificate was presented\"}");
  // Each header is doubled in turn. The second verify value equals the first and is still refused,
  // so it is the count that matters and not whether the values agree.
  for (const char* header : {"x-client-verify", "x-client-dn"}) {
    HttpRequest r = request("GET", "/api/v1/me", "ann");
    r.headers.emplace_back(header,
                           std::string(header) == "x-client-verify" ? "SUCCESS" : "CN=boss");
    HttpResponse a = ask(r);
    EXPECT_EQ(a.status, 403) << header;
    EXPECT_EQ(body(a), "{\"error\":\"the client-certificate headers came more than once\"}")
        << header;
  }
  // No refusal so far wrote an entry, including those that carried ann's name.
  EXPECT_TRUE(audits().empty());
  HttpResponse me = get("/api/v1/me", "ann");
  EXPECT_EQ(me.status, 200);
  EXPECT_NE(body(me).find("\"name\":\"ann\""), std::string::npos);
}

TEST_F(Pipeline, RefusedPeopleAreRecordedOnlyFromMeAndThroughTheirGate) {
  // Six refused requests must leave one entry: the first call to /api/v1/me writes it, and the
  // repeats add nothing.
  for (int i = 0; i < 3; ++i) {
    HttpResponse a = get("/api/v1/me", "zed");
    EXPECT_EQ(a.status, 403);
    EXPECT_EQ(body(a), "{\"error\":\"Not let in: zed is not a registered user\"}");
    EXPECT_EQ(get("/api/v1/last", "zed").status, 403);
  }
  EXPECT_EQ(audits(),
            std::vector<std::string>{"zed denied not let in: zed is not a registered user"});
  EXPECT_EQ(st.journal.entries.back().origin(), "web");
}

TEST_F(Pipeline, OneLoginRecordAnHour) {
  EXPECT_EQ(get("/api/v1/data", "ed").status, 200);
  EXPECT_EQ(get("/api/v1/last", "ed").status, 200);
  EXPECT_EQ(get("/api/v1/me", "boss").status, 200);
  // Two requests by ed give one login entry, so a login can be recorded by an address other than
  // /api/v1/me, and boss is timed separately.
  EXPECT_EQ(audits(), (std::vector<std::string>{"ed login web viewer,editor",
                                                "boss login web viewer,editor,admin"}));

  // A fresh WebInner lets the test pass in its own seconds instead of waiting. The call at 4599 is
  // refused and must not move the mark, or 4600 would come only one second later. The call at 4600
  // does move it, so 4601 is too soon. A name not seen before is due even at time 0.
  WebInner inner;
  EXPECT_TRUE(login_due(inner, "ann", 1000));
  EXPECT_FALSE(login_due(inner, "ann", 1000 + 3599));
  EXPECT_TRUE(login_due(inner, "ann", 1000 + 3600));
  EXPECT_FALSE(login_due(inner, "ann", 1000 + 3601));
  EXPECT_TRUE(login_due(inner, "bob", 0));
}

TEST_F(Pipeline, ALoginWhileNoChangesAreTakenIsDroppedButNoted) {
  // Reading must go on working while the state takes no changes; just the login entry is lost.
  st.not_accepting = "the journal could not be written";
  EXPECT_EQ(get("/api/v1/last", "ed").status, 200);
  EXPECT_TRUE(st.journal.entries.empty());
  st.not_accepting.reset();
  EXPECT_EQ(get("/api/v1/last", "ed").status, 200);
  // The hour was already noted at the first request, so the entry is not made up for once changes
  // are taken again.
  EXPECT_TRUE(st.journal.entries.empty());
}

TEST_F(Pipeline, AChangedUsersFileIsSeenOnTheNextRequest) {
  EXPECT_EQ(get("/api/v1/last", "zed").status, 403);
  // The refusal a moment ago is held in the role cache, so the new file has to be noticed for zed
  // to be let in without waiting.
  write_users("zed viewer\n");
  EXPECT_EQ(get("/api/v1/last", "zed").status, 200);
  write_users("zed viewer disabled\n");
  HttpResponse a = get("/api/v1/last", "zed");
  EXPECT_EQ(body(a), "{\"error\":\"Not let in: zed is disabled\"}");
}

TEST_F(Pipeline, TheRoleCacheKeepsALookupWhileTheFilesStand) {
  EXPECT_EQ(cached_roles(web, "ann")->viewer, true);
  // A lookup that the files would no longer give shows the cached slot is used.
  web.role_cache.at("ann").result = fail("cached");
  EXPECT_EQ(cached_roles(web, "ann").error(), "cached");
  // Ten seconds is past the time a slot is kept, so the files are read again and the planted error
  // disappears.
  web.role_cache.at("ann").at -= std::chrono::seconds(10);
  EXPECT_TRUE(cached_roles(web, "ann").ok());
  // A slot from the future counts as no time passed.
  web.role_cache.at("ann").at += std::chrono::hours(1);
  // The fresh lookup above has overwritten the planted error, so it is put back to show once more
  // that the slot is used.
  web.role_cache.at("ann").result = fail("cached");
  EXPECT_EQ(cached_roles(web, "ann").error(), "cached");
}

TEST_F(Pipeline, TheRoleCachePurgesStaleSlotsPastItsSize) {
  const auto now = std::chrono::steady_clock::now();
  // Odd numbers get a slot made now and even ones a slot ten seconds old, 2048 of each, which
  // fills the cache up to its size.
  for (int i = 0; i < 4096; ++i) {
    web.role_cache.insert_or_assign(
        "p" + std::to_string(i),
        RoleCacheEntry{std::nullopt, std::nullopt, i % 2 ? now : now - std::chrono::seconds(10),
                       fail("x")});
  }
  (void)cached_roles(web, "ann");
  // The lookup for ann drops the 2048 old slots, keeps the 2048 new ones and adds its own: 2049.
  EXPECT_EQ(web.role_cache.size(), 2049u);
}

TEST_F(Pipeline, FileStamps) {
  // A missing file has no stamp, which can be told from the stamp of a file that is there.
  EXPECT_EQ(file_stamp(dir.path() + "/none"), std::nullopt);
  auto a = file_stamp(dir.path() + "/users");
  ASSERT_TRUE(a);
  EXPECT_EQ(file_stamp(dir.path() + "/users"), a);
  write_users("ann viewer,editor,admin\n");
  // The new text is 24 bytes long where the old one had 53, so the files differ in size as well as
  // in time.
  EXPECT_NE(file_stamp(dir.path() + "/users"), a);
}

TEST_F(Pipeline, HistoryParameters) {
  struct Case {
    NameValues query;
    int status;
    std::string message;
  };
  // A limit runs from 1 to 500, and before may be as large as 64 bits hold: 18446744073709551615
  // passes and one more is refused. A leading plus is accepted with digits after it, but not
  // alone. Where both values are bad the message is about before, so that one is checked first.
  const std::vector<Case> cases = {
      {{}, 200, ""},
      {{{"limit", "500"}}, 200, ""},
      {{{"limit", "+1"}, {"before", "18446744073709551615"}}, 200, ""},
      {{{"limit", ""}}, 400, "limit must be 1 to 500"},
      {{{"limit", "0"}}, 400, "limit must be 1 to 500"},
      {{{"limit", "501"}}, 400, "limit must be 1 to 500"},
      {{{"limit", "-1"}}, 400, "limit must be 1 to 500"},
      {{{"before", "abc"}, {"limit", ""}}, 400, "before must be a number"},
      {{{"before", "18446744073709551616"}}, 400, "before must be a number"},
      {{{"before", "+"}}, 400, "before must be a number"},
  };
  for (const Case& c : cases) {
    HttpRequest r = request("GET", "/api/v1/history", "ann");
    r.query = c.query;
    HttpResponse a = ask(r);
    EXPECT_EQ(a.status, c.status);
    // An accepted query is checked by its status alone, since its body depends on the journal.
    if (c.status != 200) {
      EXPECT_EQ(body(a), "{\"error\":\"" + c.message + "\"}");
    }
  }
}

TEST_F(Pipeline, AViewersChangeIsRefusedAndRecordedOnce) {
  HttpResponse me = get("/api/v1/me", "ann");
  const std::string b = body(me);
  const std::size_t at = b.find("\"token\":\"");
  ASSERT_NE(at, std::string::npos);
  // The search text is 9 characters long, so the token starts at at + 9 and runs for 32
  // characters.
  const std::string token = b.substr(at + 9, 32);
  HttpRequest change = request("POST", "/api/v1/change", "ann");
  change.headers.emplace_back("content-type", "application/json");
  // Origin and host agree, so the request passes the origin check and reaches the token.
  change.headers.emplace_back("origin", "https://inventory.example");
  change.headers.emplace_back("host", "inventory.example");
  // ann may not change data at all, yet the answer speaks of the token, so the token is checked
  // before the roles.
  HttpResponse no_token = ask(change);
  EXPECT_EQ(no_token.status, 403);
  EXPECT_EQ(body(no_token), "{\"error\":\"the page's token is missing or old; reload the page\"}");
  change.headers.emplace_back("x-csrf-token", token);
  for (int i = 0; i < 2; ++i) {
    HttpResponse a = ask(change);
    EXPECT_EQ(a.status, 403);
    EXPECT_EQ(body(a), "{\"error\":\"ann may look but not change (roles: viewer)\"}");
  }
  // The login comes from the first request. The refusal for the missing token leaves no entry, and
  // the two refusals for the role leave one between them.
  EXPECT_EQ(audits(), (std::vector<std::string>{"ann login web viewer",
                                                "ann denied may not change data (roles: viewer)"}));
}

TEST_F(Pipeline, DataAnswersAreBuiltOncePerSeqAndShared) {
  // This first request also records ann's login, which moves the seq on. The body has to be built
  // after that entry, or the second request would find it out of date.
  HttpResponse a = get("/api/v1/data", "ann");
  HttpResponse b = get("/api/v1/data", "ann");
  ASSERT_TRUE(a.shared_body);
  // The pointers are compared and not the texts, since two equal bodies built separately would not
  // show sharing.
  EXPECT_EQ(a.shared_body, b.shared_body);
  EXPECT_EQ(get("/api/v1/me", "ed").status, 200);  // a login entry moves the seq on
  HttpResponse c = get("/api/v1/data", "ann");
  EXPECT_NE(c.shared_body, a.shared_body);
}

TEST(ClosedSwitch, EmptyJournalIsOpenAndTheScanIsCachedBySeq) {
  core::ServerState st;
  WebInner inner;
  EXPECT_FALSE(page_closed(inner, st));
  EXPECT_EQ(inner.closed_state, ClosedState::Open);
  inner.closed_state = ClosedState::Closed;  // what a scan at this seq would have said
  // The journal is still empty and would give open, so the answer can only come from the
  // remembered state.
  EXPECT_TRUE(page_closed(inner, st));
}

// Needs just the state and its audit helper, so it does without the users file and the web key.
class ClosedSwitchAsEntriesCome : public web_test::StateTest {};

TEST_F(ClosedSwitchAsEntriesCome, ReadsOnlyTheEntriesSinceItLastLooked) {
  // After each step: whether the page is closed, asked of a switch that has
  // followed every step and of one that reads the whole journal afresh.
  struct Step {
    const char* key;
    std::vector<std::string> fields;
    bool closed;
  };
  // Only entries under the key web count, so the denied entry with the field closed changes
  // nothing. The first field decides, as the step with an extra x shows, and an entry without
  // fields opens the page.
  const std::vector<Step> steps = {
      {"login", {"web", "viewer"}, false},
      {"web", {"closed"}, true},
      {"login", {"web", "viewer"}, true},
      {"denied", {"closed"}, true},
      {"web", {}, false},
      {"web", {"closed", "x"}, true},
      {"web", {"open"}, false},
  };
  WebInner followed;
  EXPECT_FALSE(page_closed(followed, st));
  for (std::size_t i = 0; i < steps.size(); ++i) {
    audit(steps[i].key, steps[i].fields);
    // A new WebInner has seen nothing and scans the whole journal. It must agree with the one that
    // took in a single entry per step.
    WebInner fresh;
    EXPECT_EQ(page_closed(followed, st), steps[i].closed) << i;
    EXPECT_EQ(page_closed(fresh, st), steps[i].closed) << i;
    // The mark moves on for entries of other keys as well, so they are not read again at the next
    // call.
    EXPECT_EQ(followed.closed_seq, st.newest_seq());
  }
  // A row change in between changes nothing.
  put(web_test::SITES, {"HQ", "", ""});
  // The row moves the seq without touching the switch, so the state found earlier must be carried
  // over.
  EXPECT_FALSE(page_closed(followed, st));
}

// The whole connection: bytes in, bytes out, then the socket closed.
std::string over_socket(const std::string& request, std::mutex& mu, core::ServerState& st,
                        WebState& web) {
  int fds[2];
  EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  // The descriptor is copied into the thread, and handle_web_request closes it when done; nothing
  // here closes fds[1].
  std::thread server([&, fd = fds[1]] { handle_web_request(fd, mu, st, web); });
  (void)send_all(fds[0], request);
  // This returns once the server has closed its end. The client side is never shut, so the request
  // text must be complete in itself.
  std::string got = test_support::read_to_end(fds[0]);
  // The thread holds the mutex, the state and the web state by reference, so it is joined before
  // they go back to the caller.
  server.join();
  ::close(fds[0]);
  return got;
}

TEST_F(Pipeline, HeadAnswersCarryNoBodyNotEvenARefusal) {
  const std::string key = "X-CV-Proxy-Key: " + KEY + "\r\n";
  const std::string get_root = over_socket("GET / HTTP/1.1\r\n" + key + "\r\n", mu, st, web);
  const std::string head_root = over_socket("HEAD / HTTP/1.1\r\n" + key + "\r\n", mu, st, web);
  ASSERT_TRUE(get_root.ends_with(std::string(pages::INDEX_HTML)));
  // The HEAD answer must equal the GET answer with just the page cut off its end, headers
  // included.
  EXPECT_EQ(head_root, get_root.substr(0, get_root.size() - pages::INDEX_HTML.size()));
  EXPECT_NE(head_root.find("Content-Length: " + std::to_string(pages::INDEX_HTML.size()) + "\r\n"),
            std::string::npos);

  // These requests carry no web key and still get 400 instead of 403, because a head that does not
  // parse is refused before the key is looked at.
  const std::string bad = over_socket("HEAD / HTTP/1.1\r\nbad header\r\n\r\n", mu, st, web);
  EXPECT_TRUE(bad.starts_with("HTTP/1.1 400 Bad Request\r\n"));
  EXPECT_TRUE(bad.ends_with("\r\n\r\n"));
  // {"error":"a malformed header"} is 30 bytes long; the length is announced although the body is
  // left out.
  EXPECT_NE(bad.find("Content-Length: 30\r\n"), std::string::npos);
  const std::string bad_get = over_socket("GET / HTTP/1.1\r\nbad header\r\n\r\n", mu, st, web);
  EXPECT_TRUE(bad_get.ends_with("{\"error\":\"a malformed header\"}"));
}

}  // namespace
}  // namespace web
