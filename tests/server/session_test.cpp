/*
 * Drives handle_session end to end: a client sends protocol lines over a socket pair to a handler
 * on its own thread, and the tests compare the replies that come back. The connections of a test
 * share one state on a journal in a temporary folder, so a test can also look at what a session
 * left in the journal, under the state's mutex. Requests may be sent ahead, but replies must be
 * taken in their order. Each connection copies the durations when it is made, so a test sets them
 * before it makes its client.
 */
#include "server/session.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <utility>

#include "core/commit.h"
#include "journal/entry.h"
#include "model/field_index.h"
#include "store/sys.h"
#include "support/temp_folder.h"
#include "text/codec.h"

namespace server {
namespace {

using namespace std::chrono_literals;

using test_support::TempFolder;

// One client connection to an in-process handler on a socket pair.
class Client {
 public:
  // The handler thread works on copies of all the arguments. Its copy of the shared pointer keeps
  // the state alive even when the fixture has moved on to another one.
  Client(std::shared_ptr<SharedState> shared, std::optional<SessionSocket> session,
         SessionTimes times) {
    int fds[2];
    ::socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
    fd_ = fds[0];
    // A read that gets nothing for five seconds fails, so a handler that hangs makes a test fail
    // instead of blocking the whole run.
    timeval tv{5, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    int server_fd = fds[1];
    // The descriptor is captured as a plain number and becomes an Fd only on the handler thread,
    // which from then on serves that end.
    thread_ = std::thread([=] { handle_session(store::Fd(server_fd), shared, session, times); });
  }
  // The close must come before the join: it gives the handler its end of input, while joining
  // first would wait for one of the server's durations to run out. Once the destructor is done,
  // the handler has written all it will write to the journal.
  ~Client() {
    ::close(fd_);
    thread_.join();
  }
  // The server may have closed its end already, as after a refusal or a passed deadline.
  // MSG_NOSIGNAL turns that into an error, which is dropped, where SIGPIPE would end the test
  // program.
  void send(std::string_view bytes) {
    (void)!::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  }
  // Each field is escaped on its own. A test that needs exact bytes on the wire, such as a CR
  // before the LF, calls send instead.
  void line(std::initializer_list<std::string_view> fields) { send(text::encode_line(fields)); }
  // Reads `chunk` bytes at most every `pause` until the server closes;
  // gives how many bytes came.
  std::size_t read_slowly(std::size_t chunk, std::chrono::milliseconds pause) {
    // What earlier replies left in the buffer belongs to the answer too, so it is counted before
    // it is dropped.
    std::size_t got = buf_.size();
    buf_.clear();
    std::string tmp(chunk, '\0');
    for (;;) {
      ssize_t n = ::read(fd_, tmp.data(), chunk);
      if (n <= 0) return got;
      got += static_cast<std::size_t>(n);
      std::this_thread::sleep_for(pause);
    }
  }
  // The bytes of a whole SINCE answer, its END line included; what came
  // before the end of input when it ends first.
  std::string since_bytes() {
    for (std::size_t from = 0;;) {
      // END counts only at the start of a line, so the same letters inside an entry do not end the
      // answer. An answer without entries has it at the very start, with no LF before it.
      std::size_t end = buf_.rfind("END\t", 0) == 0 ? 0 : buf_.find("\nEND\t", from);
      if (end != std::string::npos) {
        // Otherwise `end` is the LF before END, and the search must start after it or it would
        // find that same LF. In "E\tx\nEND\t2\n" `end` is 3, the closing LF is at 9, and ten bytes
        // are returned.
        std::size_t lf = buf_.find('\n', end == 0 ? 0 : end + 1);
        if (lf != std::string::npos) {
          std::string out = buf_.substr(0, lf + 1);
          buf_.erase(0, lf + 1);
          return out;
        }
      }
      from = buf_.size() < 4 ? 0 : buf_.size() - 4;
      char tmp[65536];
      ssize_t n = ::read(fd_, tmp, sizeof tmp);
      // The buffer is handed over and left empty, so a cut answer shows up as a difference in
      // same_bytes.
      if (n <= 0) return std::exchange(buf_, std::string());
      buf_.append(tmp, static_cast<std::size_t>(n));
    }
  }
  // Whether bytes wait to be read, within the limit.
  bool readable(std::chrono::milliseconds limit) {
    // The buffer is asked first because poll knows nothing of bytes already read. A closed peer
    // also counts as readable.
    pollfd p{fd_, POLLIN, 0};
    return !buf_.empty() || ::poll(&p, 1, static_cast<int>(limit.count())) == 1;
  }
  // The next reply line without its LF; "<closed>" at end of input.
  std::string reply() {
    // One read may bring several lines or part of one; what follows the first LF waits in the
    // buffer for the next call.
    for (;;) {
      auto lf = buf_.find('\n');
      if (lf != std::string::npos) {
        std::string l = buf_.substr(0, lf);
        buf_.erase(0, lf + 1);
        return l;
      }
      char tmp[65536];
      ssize_t n = ::read(fd_, tmp, sizeof tmp);
      // A timeout counts as the end here too. Bytes without an LF are not given out, so a reply
      // cut off in the middle also reads as "<closed>".
      if (n <= 0) return "<closed>";
      buf_.append(tmp, static_cast<std::size_t>(n));
    }
  }

 private:
  int fd_ = -1;
  std::thread thread_;
  // Bytes read from the socket but not yet given to a test.
  std::string buf_;
};

// Answers of megabytes are told apart by their sizes and first difference.
::testing::AssertionResult same_bytes(const std::string& got, const std::string& want) {
  if (got == want) return ::testing::AssertionSuccess();
  // With both ends given, mismatch stops at the end of the shorter text. For "abc" against "abcd"
  // `at` is 3, which substr still accepts, giving '' for 'd'.
  auto at = std::mismatch(got.begin(), got.end(), want.begin(), want.end()).first - got.begin();
  return ::testing::AssertionFailure()
         << got.size() << " bytes came, " << want.size() << " were due; they part at byte " << at
         << ": '" << got.substr(at, 60) << "' for '" << want.substr(at, 60) << "'";
}

// Starts each test with an empty journal, so the first login gets seq 1; the numbers in the
// expected replies count on that.
class Session : public ::testing::Test {
 protected:
  void SetUp() override {
    // An ASSERT inside open_journal leaves only that function; this wrapper makes SetUp stop as
    // well.
    ASSERT_NO_FATAL_FAILURE(open_journal(dir.path()));
    times.hello = 2s;
    times.line = 1s;
    times.owner_idle = 1s;
    // The stream is a temporary and closes at the end of the statement, so the file is whole
    // before a handler can read it.
    std::ofstream(dir.path() + "/users")
        << "ann viewer\ned viewer,editor\nboss viewer,editor,admin\n";
  }

  // Without a session socket the handler treats the client as the owner, who gets all three roles
  // whatever the users file says.
  std::unique_ptr<Client> owner() { return std::make_unique<Client>(shared, std::nullopt, times); }
  // The users file is looked up in `dir`, also when a test has opened its journal in another
  // folder.
  std::unique_ptr<Client> helper(std::optional<std::string> key = std::nullopt) {
    core::SessionConfig cfg;
    cfg.session_key = key;
    return std::make_unique<Client>(shared, SessionSocket{dir.path(), cfg}, times);
  }
  // Leaves the connection greeted and with no reply pending. Each call adds one login entry to the
  // journal, which moves every later seq up by one.
  std::unique_ptr<Client> person(const std::string& name) {
    auto c = helper();
    c->line({"SESSION", name});
    EXPECT_EQ(c->reply(), "OK\tsession");
    c->line({"HELLO", "1"});
    c->reply();
    return c;
  }
  // The audit entries with this key, as "actor|value,value".
  std::vector<std::string> audits(std::string_view key) {
    // Handler threads may append entries at any moment, so the strings are built before the lock
    // is let go.
    std::lock_guard<std::mutex> lock(shared->mu);
    std::vector<std::string> out;
    for (const auto& e : shared->st.journal.entries) {
      if (e.op != journal::JournalOp::Aud || e.key() != key) continue;
      std::string s = std::string(e.actor()) + "|";
      auto f = e.fields();
      // Fields "a" and "b" written by ann give "ann|a,b".
      for (std::size_t i = 0; i < f.size(); ++i) s += (i ? "," : "") + std::string(f[i]);
      out.push_back(s);
    }
    return out;
  }

  // A fresh state on the journal of this folder.
  void open_journal(const std::string& folder) {
    auto st = core::open_data_folder(folder, false);
    ASSERT_TRUE(st.ok()) << st.error();
    // A new state object replaces the old one, since a handler still running may hold the old one.
    shared = std::make_shared<SharedState>();
    shared->st = std::move(st.value());
  }
  // Commits one transaction of these changes as ann.
  void commit(std::vector<core::Change> changes) {
    // Goes past the sockets straight to the state, so it takes the lock that keeps handlers out.
    std::lock_guard<std::mutex> lock(shared->mu);
    auto r = core::commit_changes(shared->st, changes, "ann", "tui", "2026-03-09T07:05:00Z");
    // The error is there only after a failure; the text behind << is not evaluated when the check
    // passes.
    ASSERT_TRUE(r.ok()) << core::commit_error_text(*r.error);
  }
  // A SINCE answer as it is meant to reach the client: the E line of every
  // entry after `n` that the person sees, then the END line, as one text.
  std::string expected_since(std::uint64_t n, bool admin) {
    std::lock_guard<std::mutex> lock(shared->mu);
    std::string out;
    for (const auto& e : shared->st.journal.entries) {
      // An `n` past the newest seq skips every entry, and the END line then still names the real
      // newest seq, not `n`.
      if (e.seq <= n || (e.op == journal::JournalOp::Aud && !admin)) continue;
      // The formatted line is escaped once more as a single field, so its own tabs arrive as a
      // backslash and a t.
      out += text::encode_line({"E", journal::format_line(e)});
    }
    return out + text::encode_line({"END", std::to_string(shared->st.newest_seq())});
  }
  std::uint64_t newest() {
    std::lock_guard<std::mutex> lock(shared->mu);
    return shared->st.newest_seq();
  }

  // Members are destroyed in reverse order, so the folder outlives the state opened on it.
  TempFolder dir;
  std::shared_ptr<SharedState> shared;
  SessionTimes times;
};

// A refused HELLO leaves the connection open and not yet greeted, so the client may try again with
// another version.
TEST_F(Session, OwnerHelloVersionsAndDefaults) {
  auto c = owner();
  c->line({"HELLO", "2"});
  EXPECT_EQ(c->reply(), "ERR\tthis server speaks protocol 1");
  c->line({"SINCE", "0"});
  EXPECT_EQ(c->reply(), "ERR\tsay HELLO first");
  c->line({"HELLO", "1"});
  EXPECT_EQ(c->reply(), "OK\tcorvaned\tv0.1.17a\t1\tviewer,editor,admin\tunknown");
  c->line({"HELLO", "1", "x"});
  EXPECT_EQ(c->reply(), "ERR\tHELLO was already said");
  // Four requests were made, but neither the wrong version nor the second HELLO is recorded as a
  // login.
  EXPECT_EQ(audits("login"), (std::vector<std::string>{"unknown|local,viewer,editor,admin"}));
  c->send("BYE\r\n");
  // The CR stays in the field and is escaped on the wire.
  EXPECT_EQ(c->reply(), "ERR\tunknown request 'BYE\\r'");
  c->line({"BYE"});
  EXPECT_EQ(c->reply(), "OK\tbye");
  EXPECT_EQ(c->reply(), "<closed>");
}

// Unlike a wrong HELLO this refusal ends the connection. The actor is "unknown" because nobody has
// been named yet.
TEST_F(Session, SessionLineOnTheOwnersSocketIsRefusedAndRecorded) {
  auto c = owner();
  c->line({"SESSION", "ann"});
  EXPECT_EQ(c->reply(), "ERR\tSESSION is said only by the SSH helper, first");
  EXPECT_EQ(c->reply(), "<closed>");
  EXPECT_EQ(audits("denied"),
            (std::vector<std::string>{"unknown|SESSION is said only by the SSH helper, first"}));
}

TEST_F(Session, SessionSocketWantsSessionFirst) {
  {
    auto c = helper();
    // An unknown request is answered without using up the chance to say SESSION.
    c->line({"FOO"});
    EXPECT_EQ(c->reply(), "ERR\tunknown request 'FOO'");
    c->line({"SESSION", "ann"});
    EXPECT_EQ(c->reply(), "OK\tsession");
    // On this socket the name comes from the SESSION line, so the one given in HELLO has no
    // effect.
    c->line({"HELLO", "1", "someone-else"});
    EXPECT_EQ(c->reply(), "OK\tcorvaned\tv0.1.17a\t1\tviewer\tann");
    c->line({"SESSION", "ann"});
    EXPECT_EQ(c->reply(), "ERR\tSESSION is said only by the SSH helper, first");
    EXPECT_EQ(c->reply(), "<closed>");
  }
  // The first client is gone by now, so its entries stand before this one's in the journal and the
  // order of `denied` is fixed.
  auto d = helper();
  d->line({"HELLO", "1"});
  EXPECT_EQ(d->reply(), "ERR\ta session must start with the helper's SESSION line");
  EXPECT_EQ(d->reply(), "<closed>");
  EXPECT_EQ(audits("login"), (std::vector<std::string>{"ann|ssh,viewer"}));
  auto denied = audits("denied");
  ASSERT_EQ(denied.size(), 2u);
  EXPECT_EQ(denied[0], "ann|SESSION is said only by the SSH helper, first");
  EXPECT_EQ(denied[1], "unknown|a session must start with the helper's SESSION line");
}

// A name may have up to 64 bytes and may start with a dash; spaces, the no-break space and the
// empty name are refused.
TEST_F(Session, HelperNames) {
  struct Case {
    std::string name;
    bool ok;
  };
  // The literal with the no-break space is split because a hex escape takes every hex digit that
  // follows, and "b" is one.
  std::vector<Case> cases = {
      {std::string(64, 'n'), true},
      {"-dash", true},
      {std::string(65, 'n'), false},
      {"a b", false},
      {"a\xC2\xA0"
       "b",
       false},
      {"", false},
  };
  for (const auto& c : cases) {
    // A refused name ends the connection, so each case needs its own.
    auto h = helper();
    h->line({"SESSION", c.name});
    if (c.ok) {
      EXPECT_EQ(h->reply(), "OK\tsession") << c.name;
    } else {
      EXPECT_EQ(h->reply(), "ERR\tthe helper gave no usable name") << c.name;
      EXPECT_EQ(h->reply(), "<closed>");
    }
  }
}

// SESSION takes any well-formed name; whether the person is registered is decided at HELLO, and
// the refusal is recorded under the name given.
TEST_F(Session, NotLetInAndUnknownPeople) {
  auto c = helper();
  c->line({"SESSION", "stranger"});
  EXPECT_EQ(c->reply(), "OK\tsession");
  c->line({"HELLO", "1"});
  EXPECT_EQ(c->reply(), "ERR\tnot let in: stranger is not a registered user");
  EXPECT_EQ(c->reply(), "<closed>");
  EXPECT_EQ(audits("denied"),
            (std::vector<std::string>{"stranger|not let in: stranger is not a registered user"}));
}

TEST_F(Session, SessionKeyAndTheRepeatGate) {
  const std::string key(64, 'a');
  // Tries no key at all and then one that is a byte too short.
  for (std::optional<std::string> sent :
       {std::optional<std::string>(), std::optional<std::string>(std::string(63, 'a'))}) {
    auto c = helper(key);
    if (sent) {
      c->line({"SESSION", "ann", *sent});
    } else {
      c->line({"SESSION", "ann"});
    }
    // The client gets the same words as on the owner's socket; only the journal tells that the key
    // was the reason.
    EXPECT_EQ(c->reply(), "ERR\tSESSION is said only by the SSH helper, first");
    EXPECT_EQ(c->reply(), "<closed>");
  }
  // Only the first of the two is recorded within the window.
  EXPECT_EQ(audits("denied"),
            (std::vector<std::string>{"unknown|a SESSION line for ann without the session key: "
                                      "not from the SSH helper"}));
  auto ok = helper(key);
  ok->line({"SESSION", "ann", key});
  EXPECT_EQ(ok->reply(), "OK\tsession");
  // Without a key on the server any key, or none, is taken.
  auto any = helper();
  any->line({"SESSION", "ann", "whatever"});
  EXPECT_EQ(any->reply(), "OK\tsession");
}

TEST_F(Session, SinceHidesAuditsFromNonAdmins) {
  auto e = person("ed");
  // TXN and the lines inside it get no answer; the one reply comes after COMMIT. The insert gets
  // seq 2, as ed's login took seq 1.
  e->line({"TXN"});
  e->line({"INS", "sites", "North", "", ""});
  e->line({"COMMIT"});
  EXPECT_EQ(e->reply(), "OK\t2\t1");
  e->line({"SINCE", "0"});
  // Entry 1 is ed's login, an audit that an editor does not see, so the first line that comes is
  // entry 2.
  std::string first = e->reply();
  // The journal line travels as one escaped field.
  EXPECT_EQ(first.rfind("E\tCV2\\t2\\t", 0), 0u) << first;
  EXPECT_EQ(e->reply(), "END\t2");
  // A plus sign is accepted in a number, a minus sign is not, and the refusal leaves the
  // connection open.
  e->line({"SINCE", "+99"});
  EXPECT_EQ(e->reply(), "END\t2");
  e->line({"SINCE", "-1"});
  EXPECT_EQ(e->reply(), "ERR\ta number was expected");

  auto b = person("boss");
  b->line({"SINCE", "0"});
  int lines = 0;
  while (b->reply().rfind("END", 0) != 0) ++lines;
  EXPECT_EQ(lines, 3);  // ed's login, the insert, boss's login
}

// A bad line ends the transaction at once, without waiting for COMMIT. The INS and COMMIT that
// follow are then read as plain requests, where both are unknown.
TEST_F(Session, BrokenTransactions) {
  auto c = owner();
  c->line({"HELLO", "1", "me"});
  c->reply();
  c->line({"TXN"});
  c->line({"DEL", "sites", "1"});
  EXPECT_EQ(c->reply(), "ERR\t'DEL sites 1' is not part of a transaction");
  c->line({"INS", "sites", "x", "", ""});
  EXPECT_EQ(c->reply(), "ERR\tunknown request 'INS'");
  c->line({"COMMIT"});
  EXPECT_EQ(c->reply(), "ERR\tunknown request 'COMMIT'");

  struct Case {
    std::vector<std::string> line;
    std::string reply;
  };
  // Each line breaks its transaction in another way. A "+" without digits is no number, although
  // "+99" is.
  std::vector<Case> cases = {
      {{"UPD", "history", "1", "1"}, "ERR\tunknown list 'history'"},
      {{"INS", ""}, "ERR\tunknown list ''"},
      {{"UPD", "sites", "x", "1"}, "ERR\ta number was expected"},
      {{"UPD", "sites", "1", "+"}, "ERR\ta number was expected"},
      {{""}, "ERR\t'' is not part of a transaction"},
  };
  for (const auto& k : cases) {
    c->line({"TXN"});
    c->send(text::encode_line(k.line));
    EXPECT_EQ(c->reply(), k.reply);
  }
  // An empty transaction is answered with the newest seq. It is still 1, the login, which shows
  // that none of the broken transactions wrote an entry.
  c->line({"TXN"});
  c->line({"COMMIT"});
  EXPECT_EQ(c->reply(), "OK\t1");
}

// Rights are judged at COMMIT, for the transaction as a whole.
TEST_F(Session, RoleGates) {
  auto v = person("ann");
  v->line({"TXN"});
  v->line({"AUD", "", "note", "hello"});
  v->line({"COMMIT"});
  EXPECT_EQ(v->reply().rfind("OK\t", 0), 0u);
  // The first note alone would be accepted from a viewer; the web entry beside it gets both
  // refused.
  v->line({"TXN"});
  v->line({"AUD", "", "note", "hello"});
  v->line({"AUD", "x", "web", "open"});
  v->line({"COMMIT"});
  EXPECT_EQ(v->reply(), "ERR\tonly an admin may open or close the web page");
  v->line({"TXN"});
  v->line({"INS", "sites", "North", "", ""});
  v->line({"COMMIT"});
  EXPECT_EQ(v->reply(), "ERR\tann may not change data (roles: viewer)");

  auto b = person("boss");
  b->line({"TXN"});
  // An admin passes the role check, so it is the value that is refused here.
  b->line({"AUD", "", "web", "ajar"});
  b->line({"COMMIT"});
  EXPECT_EQ(b->reply(), "ERR\tthe web page is either open or closed");
  b->line({"TXN"});
  b->line({"AUD", "", "web", "closed"});
  b->line({"COMMIT"});
  EXPECT_EQ(b->reply().rfind("OK\t", 0), 0u);
  // Both are ann's refusals; the admin's wrong value is an error but not recorded as denied.
  EXPECT_EQ(audits("denied").size(), 2u);
}

TEST_F(Session, ConflictsAndNormalisedValues) {
  auto c = owner();
  c->line({"HELLO", "1", "me"});
  c->reply();
  c->line({"TXN"});
  c->line({"INS", "sites", "  North  ", "", ""});
  c->line({"COMMIT"});
  EXPECT_EQ(c->reply(), "OK\t2\t1");
  {
    // The block lets the lock go before the next request. Held any longer, it would keep the
    // handler from committing, and no reply would come.
    std::lock_guard<std::mutex> lock(shared->mu);
    const model::Table& sites = shared->st.model.tables.list(model::ListId::Sites);
    EXPECT_EQ(sites.rows[0].values[model::fields::sites::NAME], "North");
  }
  c->line({"TXN"});
  // The 7 does not match what the server holds for row 1, so the answer is CONFLICT with the list
  // and the row, not a plain ERR.
  c->line({"UPD", "sites", "1", "7", "South", "", ""});
  c->line({"COMMIT"});
  EXPECT_EQ(c->reply(),
            "CONFLICT\tsites\t1\tsites row 1 was changed or deleted by someone else first");
}

TEST_F(Session, Deadlines) {
  {
    // Idle after HELLO: closed without a word.
    auto c = owner();
    c->line({"HELLO", "1"});
    c->reply();
    EXPECT_EQ(c->reply(), "<closed>");
  }
  {
    // Inside a transaction the client is told why before the connection closes, unlike the idle
    // one above.
    auto c = owner();
    c->line({"HELLO", "1"});
    c->reply();
    c->line({"TXN"});
    c->line({"INS", "sites", "a", "", ""});
    EXPECT_EQ(c->reply(), "ERR\tthe connection ended inside a transaction");
    EXPECT_EQ(c->reply(), "<closed>");
  }
  {
    // Before HELLO the connection as a whole has the hello duration, even
    // while it trickles transaction lines.
    times.line = 5s;
    // The line duration was raised to 5 s, so only the 2 s for HELLO can end this connection.
    auto c = helper();
    auto start = std::chrono::steady_clock::now();
    c->line({"TXN"});
    // Six lines half a second apart take 3 s, past the 2 s limit, while no single gap comes near
    // the line duration.
    for (int i = 0; i < 6; ++i) {
      std::this_thread::sleep_for(500ms);
      c->line({"AUD", "", "k"});
    }
    EXPECT_EQ(c->reply(), "ERR\tthe connection ended inside a transaction");
    // The bound lies below the 5 s line duration, so a server that waited for that one instead
    // would fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);
  }
}

// Reads the whole journal again and again while another connection appends to it; an answer must
// neither miss an entry nor run past its own END.
TEST_F(Session, SinceAnswersEndAtTheNewestSeqOfTheirRequestWhileCommitsGoOn) {
  times.line = 5s;
  times.owner_idle = 5s;
  auto reader = owner();
  auto writer = owner();
  for (auto* c : {reader.get(), writer.get()}) {
    c->line({"HELLO", "1"});
    ASSERT_EQ(c->reply().substr(0, 2), "OK");
  }
  // Only this thread uses the writer and only the main thread the reader, as a Client has no lock
  // of its own.
  std::thread commits([&] {
    for (int i = 0; i < 300; ++i) {
      writer->line({"TXN"});
      writer->line({"AUD", "", "note", std::to_string(i)});
      writer->line({"COMMIT"});
      if (writer->reply().substr(0, 3) != "OK\t") break;
    }
  });
  for (int round = 0; round < 30; ++round) {
    reader->line({"SINCE", "0"});
    std::vector<std::string> lines;
    std::string end;
    for (;;) {
      std::string l = reader->reply();
      // A closed connection ends the loop too, and then fails the comparison with END.
      if (l.rfind("E\t", 0) != 0) {
        end = l;
        break;
      }
      lines.push_back(l);
    }
    // The owner sees every entry: exactly those up to the seq in END.
    ASSERT_EQ(end, "END\t" + std::to_string(lines.size()));
    // Seqs start at 1 without gaps, so the line at index 0 must carry seq 1. The escaped tab after
    // the number keeps 1 from matching 10.
    for (std::size_t i = 0; i < lines.size(); ++i) {
      ASSERT_EQ(lines[i].rfind("E\tCV2\\t" + std::to_string(i + 1) + "\\t", 0), 0u) << lines[i];
    }
  }
  commits.join();
}

TEST_F(Session, SinceAnswersKeepTheirBytesFromOneLineToManyPieces) {
  struct Case {
    std::string name;
    std::size_t notes;       // audit entries, of growing length
    std::size_t big;         // bytes of one value larger than a piece, 0 for none
    std::size_t every_site;  // a site among every this many notes
  };
  std::vector<Case> cases = {
      {"one note", 1, 0, 1},
      {"a few lines", 6, 0, 3},
      {"many pieces", 4000, 0, 7},
      {"a line larger than a piece", 50, 300000, 10},
  };
  std::size_t sites = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TempFolder data;
    // Each case gets a journal of its own, so what one wrote does not show in the answers of the
    // next.
    ASSERT_NO_FATAL_FAILURE(open_journal(data.path()));
    std::vector<core::Change> changes;
    for (std::size_t i = 0; i < k.notes; ++i) {
      // Tabs, line ends and backslashes are escaped twice on the way.
      std::string value = "n" + std::to_string(i) + "\t\\\n" + std::string(i % 300, 'v');
      // The large value sits in the middle: with 50 notes it is note 25, with ordinary entries on
      // both sides.
      if (k.big && i == k.notes / 2) value += std::string(k.big, 'b');
      changes.emplace_back(core::Audit{"", "note", {value, std::to_string(i)}});
      // With 50 notes and a site at every tenth, sites follow notes 0, 10, 20, 30 and 40.
      if (i % k.every_site == 0) {
        std::vector<std::string> site{"S" + std::to_string(++sites), "", "a\tb\\c\nd"};
        changes.emplace_back(core::Insert{model::TableId::list(model::ListId::Sites), site});
      }
      // Commits in batches of about 64 changes, and the last note flushes the rest. The exchange
      // leaves an empty vector to go on with.
      if (changes.size() >= 64 || i + 1 == k.notes) commit(std::exchange(changes, {}));
    }
    auto ed = person("ed");
    auto boss = person("boss");
    // Taken after both logins, so boss's login is the newest entry. With `n` at last - 1 boss gets
    // that one entry, while ed gets only END.
    const std::uint64_t last = newest();
    for (std::uint64_t n : {std::uint64_t{0}, last / 2, last - 1, last, last + 5}) {
      SCOPED_TRACE(n);
      for (auto* c : {ed.get(), boss.get()}) {
        std::string want = expected_since(n, c == boss.get());
        c->line({"SINCE", std::to_string(n)});
        ASSERT_TRUE(same_bytes(c->since_bytes(), want));
      }
    }
  }
}

TEST_F(Session, ACommitDoesNotWaitOnASinceAnswerThatIsNotRead) {
  // Were the commits to wait for the reader, the line duration would cut
  // its answer off before they were done.
  times.line = 20s;
  times.owner_idle = 20s;
  // Makes eight million bytes of values for the answer.
  for (int i = 0; i < 40; ++i) {
    commit({core::Audit{"", "note", {std::to_string(i), std::string(200000, 'x')}}});
  }
  auto reader = owner();
  auto writer = owner();
  for (auto* c : {reader.get(), writer.get()}) {
    c->line({"HELLO", "1"});
    ASSERT_EQ(c->reply().substr(0, 2), "OK");
  }
  // Forty notes and two logins make this 42, so the commits below must be answered with 43 to 62.
  const std::uint64_t asked = newest();
  // Must be taken before the writer starts, since it reads the journal as it stands at the call.
  const std::string want = expected_since(0, true);
  reader->line({"SINCE", "0"});
  // The answer is under way and far larger than the socket holds.
  ASSERT_TRUE(reader->readable(5s));
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 20; ++i) {
    writer->line({"TXN"});
    writer->line({"AUD", "", "note", "while SINCE is sent " + std::to_string(i)});
    writer->line({"COMMIT"});
    ASSERT_EQ(writer->reply(), "OK\t" + std::to_string(asked + i + 1));
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  // The answer holds the journal as it stood at the request, its END that
  // request's newest seq; the entries committed meanwhile come next time.
  EXPECT_TRUE(same_bytes(reader->since_bytes(), want));
  const std::string rest = expected_since(asked, true);
  // Twenty notes and the END line; an LF inside a value would be escaped, so LFs count lines.
  EXPECT_EQ(std::count(rest.begin(), rest.end(), '\n'), 21);
  reader->line({"SINCE", std::to_string(asked)});
  EXPECT_TRUE(same_bytes(reader->since_bytes(), rest));
}

TEST_F(Session, AReplyReadTooSlowlyIsCutOffAtTheLineDuration) {
  // The reply holds at least 8,000,000 bytes, which at 65536 bytes every 100 ms would take over 12
  // s.
  const std::size_t values = 40, value_size = 200000;
  {
    std::lock_guard<std::mutex> lock(shared->mu);
    std::vector<core::Change> big;
    for (std::size_t i = 0; i < values; ++i) {
      big.push_back(core::Audit{"", "note", {std::string(value_size, 'x')}});
    }
    ASSERT_TRUE(core::commit_changes(shared->st, big, "ann", "tui", "2026-03-09T07:05:00Z").ok());
  }
  times.line = 300ms;
  auto c = owner();
  c->line({"HELLO", "1"});
  ASSERT_EQ(c->reply().substr(0, 2), "OK");
  c->line({"SINCE", "0"});
  // Every read comes well within the line duration, yet the whole reply
  // would take many of them; the server stops at the line duration.
  std::size_t got = c->read_slowly(65536, 100ms);
  EXPECT_GT(got, 0u);
  // Half the values is a wide bound, leaving room for what the socket buffers hold when the server
  // stops.
  EXPECT_LT(got, values * value_size / 2);
}

TEST_F(Session, FailedSocketCallsEndOnlyTheirConnection) {
  struct Case {
    std::string name;
    store::SysCall call;
    int err;
    std::size_t partial;
    bool answered;       // the whole reply to HELLO came, else the end of input
    std::size_t logins;  // recorded by then
  };
  const std::string hello = "OK\tcorvaned\tv0.1.17a\t";
  // The login is recorded before the reply is sent, so it counts even when sending fails, but not
  // when HELLO never arrived. After a short send the rest still follows; when that fails too, the
  // three bytes that came have no LF and read as "<closed>".
  std::vector<Case> cases = {
      {"reset peer", store::SysCall::recv, ECONNRESET, 0, false, 0},
      {"failed send", store::SysCall::send, EPIPE, 0, false, 1},
      {"short send", store::SysCall::send, 0, 3, true, 1},
      {"short then failed send", store::SysCall::send, EPIPE, 3, false, 1},
  };
  std::size_t logins = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Set before the client exists, so the handler cannot get past the call first. The block below
    // joins the handler before the fault is cleared.
    store::SysFaults::fail(k.call, 0, k.err, k.partial);
    {
      auto c = owner();
      c->line({"HELLO", "1"});
      std::string r = c->reply();
      EXPECT_EQ(k.answered ? r.substr(0, hello.size()) : r, k.answered ? hello : "<closed>");
    }
    store::SysFaults::clear();
    // The healthy connection at the end of each round adds one more, so the totals checked are 0,
    // 2, 4 and 6.
    logins += k.logins;
    EXPECT_EQ(audits("login").size(), logins);
    // The next connection is served as ever.
    auto next = owner();
    next->line({"HELLO", "1"});
    EXPECT_EQ(next->reply().substr(0, hello.size()), hello);
    next->line({"BYE"});
    EXPECT_EQ(next->reply(), "OK\tbye");
    ++logins;
  }
}

}  // namespace
}  // namespace server
