/*
 * Checks the three questions asked of a request's headers: who the client certificate names,
 * whether the page token belongs to that person, and whether a change comes from the page's own
 * host. Small builders make the header lists, and tables pair each input with the name or the
 * exact refusal text. The token tests share one PageTokens map across calls, since a token is made
 * at the first request for a name and found there afterwards.
 */
#include "web/identity.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <set>

#include "store/sys.h"

namespace web {
namespace {

// Without a dn the header is left out altogether, which is not the same input as an empty one.
NameValues cert(std::string verify, std::optional<std::string> dn) {
  NameValues h{{"x-client-verify", std::move(verify)}};
  if (dn) h.emplace_back("x-client-dn", std::move(*dn));
  return h;
}

TEST(CertificateName, NamesTheOneCommonName) {
  // The attribute type is matched in any letter case. An escaped comma does not end its part, \2B
  // is the hex form of a plus, and a common name joined to another attribute by a plus sign is
  // still found.
  struct Case {
    std::string dn;
    std::string name;
  } cases[] = {
      {"CN=u1,OU=Ops,O=Example", "u1"}, {"cn=u1", "u1"},          {"Cn=u1", "u1"},
      {"O=North\\, South,CN=u1", "u1"}, {"CN=u1\\2Bu2", "u1+u2"}, {"O=\xc3\xa9,CN=u1", "u1"},
      {"OU=a+CN=bob", "bob"},           {"CN=a\\=b", "a=b"},
  };
  for (const Case& c : cases) {
    auto n = certificate_name(cert("SUCCESS", c.dn));
    ASSERT_TRUE(n.ok()) << c.dn << ": " << n.error();
    EXPECT_EQ(*n, c.name) << c.dn;
  }
}

TEST(CertificateName, Refusals) {
  EXPECT_EQ(certificate_name({}).error(), "no certificate was presented");
  EXPECT_EQ(certificate_name(cert("FAILED:certificate has expired", "CN=u1")).error(),
            "the certificate did not check out (FAILED:certificate has expired)");
  // The verify value is matched exactly, so SUCCESS in small letters is refused.
  EXPECT_EQ(certificate_name(cert("success", "CN=u1")).error(),
            "the certificate did not check out (success)");
  // Besides two common names or none, the list has broken escapes: a backslash at the end, one hex
  // digit alone, and a digit followed by a letter that is not hex. The second name in CN=u1+cn=u2
  // counts as well, though it is joined by a plus and written small.
  for (std::string dn : {"CN=u1,CN=u2", "O=Example", "CN=u\\C3\\A9", "CN=", "CN=u1\\", "CN=u\\4",
                         "CN=u\\4x", "CN=u1+cn=u2"}) {
    EXPECT_EQ(certificate_name(cert("SUCCESS", dn)).error(),
              "the certificate's subject has no single common name (" + dn + ")");
  }
  // A missing subject is reported like an empty one, hence the empty brackets.
  EXPECT_EQ(certificate_name(cert("SUCCESS", std::nullopt)).error(),
            "the certificate's subject has no single common name ()");
  // The limit is 64 characters: 65 are refused here and 64 pass at the end of this test.
  EXPECT_EQ(certificate_name(cert("SUCCESS", "CN=" + std::string(65, 'a'))).error(),
            "'" + std::string(65, 'a') + "' is not a usable name");
  EXPECT_EQ(certificate_name(cert("SUCCESS", "CN=-x")).error(), "'-x' is not a usable name");
  // The escape is undone before the name is judged, so the message shows a plain space.
  EXPECT_EQ(certificate_name(cert("SUCCESS", "CN=a\\ b")).error(), "'a b' is not a usable name");
  EXPECT_TRUE(certificate_name(cert("SUCCESS", "CN=" + std::string(64, 'a'))).ok());
}

TEST(CertificateName, TheFirstHeaderCounts) {
  // The later values would give a refusal or another person, so the result shows that they are not
  // looked at.
  NameValues h{{"x-client-verify", "SUCCESS"},
               {"x-client-verify", "FAILED"},
               {"x-client-dn", "CN=u1"},
               {"x-client-dn", "CN=u2"}};
  EXPECT_EQ(*certificate_name(h), "u1");
}

TEST(PageToken, MadeOnceAndKept) {
  PageTokens tokens;
  auto a = page_token_for(tokens, "u1");
  ASSERT_TRUE(a.ok()) << a.error();
  // 32 hex digits spell 16 bytes.
  EXPECT_EQ(a->size(), 32u);
  EXPECT_EQ(a->find_first_not_of("0123456789abcdef"), std::string::npos);
  // A second request for the same name must give the same token, or a page that is already open
  // would lose the right to send changes.
  EXPECT_EQ(*page_token_for(tokens, "u1"), *a);
  auto b = page_token_for(tokens, "u2");
  EXPECT_NE(*b, *a);
  EXPECT_EQ(tokens.size(), 2u);

  EXPECT_TRUE(check_page_token(tokens, "u1", *a));
  EXPECT_FALSE(check_page_token(tokens, "u1", *b));
  EXPECT_FALSE(check_page_token(tokens, "u1", ""));
  EXPECT_FALSE(check_page_token(tokens, "u1", a->substr(0, 31)));
  // u3 was never given a token, so even one that is valid for somebody else fails.
  EXPECT_FALSE(check_page_token(tokens, "u3", *a));
  std::string changed = *a;
  // Only the last digit is changed, and to a value that surely differs, so a comparison that
  // stopped short of the end would be caught.
  changed[31] = changed[31] == '0' ? '1' : '0';
  EXPECT_FALSE(check_page_token(tokens, "u1", changed));
}

TEST(PageToken, ARandomSourceThatCannotBeReadIsNamed) {
  PageTokens tokens;
  for (store::SysCall call : {store::SysCall::open, store::SysCall::read}) {
    SCOPED_TRACE(static_cast<int>(call));
    store::SysFaults::fail(call, 0, EIO);
    auto t = page_token_for(tokens, "u1");
    // The fault is lifted before the first assertion, because a failing ASSERT leaves the test and
    // would carry the fault into later ones.
    store::SysFaults::clear();
    ASSERT_FALSE(t.ok());
    EXPECT_EQ(t.error(), "cannot read /dev/urandom: " + std::string(std::strerror(EIO)));
    // A failed attempt leaves no entry behind; an empty token kept under u1 would otherwise be
    // found by the next request.
    EXPECT_TRUE(tokens.empty());
  }
}

// An origin or fetch value that is not given leaves its header out, so tests can tell absent from
// empty.
NameValues change_headers(std::string type, std::string host, std::optional<std::string> origin,
                          std::optional<std::string> fetch = std::nullopt) {
  NameValues h{{"content-type", std::move(type)}, {"host", std::move(host)}};
  if (origin) h.emplace_back("origin", std::move(*origin));
  if (fetch) h.emplace_back("sec-fetch-site", std::move(*fetch));
  return h;
}

TEST(ChangeOrigin, SameHostPasses) {
  // Host and origin are compared after letter case and the scheme's default port are evened out: a
  // missing port counts as 443 for https and 80 for http, and so does an empty one after a colon.
  // The colons inside the brackets of an IPv6 address are not taken for a port.
  struct Case {
    std::string host, origin;
  } cases[] = {
      {"inv.example:443", "https://INV.EXAMPLE"},
      {"inv.example", "http://inv.example:80"},
      {"[::1]:443", "https://[::1]:443"},
      {"[::1]", "https://[::1]"},
      {"[::1]:443", "https://[::1]"},
      {"inv.example:", "https://inv.example"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(check_change_origin(change_headers("application/json", c.host, c.origin)),
              std::nullopt)
        << c.host << " " << c.origin;
  }
  // The media type may differ in letter case and carry parameters, and a fetch site of same-origin
  // passes.
  EXPECT_EQ(check_change_origin(
                change_headers("Application/JSON; charset=utf-8", "h", "https://h", "same-origin")),
            std::nullopt);
}

TEST(ChangeOrigin, Refusals) {
  const std::string json = "changes are sent as JSON";
  EXPECT_EQ(check_change_origin(change_headers("Text/plain", "h", "https://h")), json);
  EXPECT_EQ(check_change_origin(change_headers("", "h", "https://h")), json);
  EXPECT_EQ(check_change_origin(change_headers("application/jso", "h", "https://h")), json);
  // A missing content type is refused just like a wrong one.
  EXPECT_EQ(check_change_origin({{"host", "h"}, {"origin", "https://h"}}), json);
  // The origin matches the host in these requests, so the fetch site alone is enough to refuse
  // them.
  for (std::string site : {"same-site", "cross-site", "none"}) {
    EXPECT_EQ(check_change_origin(change_headers("application/json", "h", "https://h", site)),
              "a change from another site (" + site + ") is refused");
  }
  EXPECT_EQ(check_change_origin(change_headers("application/json", "h", std::nullopt)),
            "the browser did not say where the change comes from");
  // Browsers send the word null as the origin of a page that has none to show, and it must not
  // match. An empty host matches nothing either.
  struct Case {
    std::string host, origin;
  } refused[] = {
      {"inv.example", "https://other.example"},
      {"inv.example", "https://inv.example:abc"},
      {"inv.example", "null"},
      {"inv.example", "ftp://inv.example"},
      {"inv.example", "https://"},
      {"", "https://inv.example"},
  };
  for (const Case& c : refused) {
    EXPECT_EQ(check_change_origin(change_headers("application/json", c.host, c.origin)),
              "a change from another site (" + c.origin + ") is refused")
        << c.host << " " << c.origin;
  }
}

}  // namespace
}  // namespace web
