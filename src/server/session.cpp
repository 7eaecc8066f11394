/*
 * Holds one client's conversation on a connected descriptor, one request and one answer at a time.
 * A request is read and parsed without the lock, a transaction up to its COMMIT, then carried out
 * under the shared state's mutex, and the answer goes out after the mutex is released. On the
 * session socket a SESSION line must name the person before HELLO; on the owner's socket HELLO
 * comes first. HELLO fixes the person whose roles decide what the later requests may do.
 */
#include "server/session.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <variant>

#include "core/access.h"
#include "core/clock.h"
#include "core/deadline_reader.h"
#include "core/transaction.h"
#include "core/version.h"
#include "journal/entry.h"
#include "server/options.h"
#include "text/codec.h"
#include "text/text.h"
#include "text/unicode.h"

namespace server {

namespace {

using model::TableId;

// A parse failure is answered and the connection stays; a read failure
// inside a transaction ends it.
struct ParseError {
  std::string message;
  // True makes run() end after it has tried to send the message, for a stream that has broken off
  // and has no next line to read.
  bool close = false;
};

std::string err_line(std::string_view message) { return text::encode_line({"ERR", message}); }

std::string joined(const std::vector<std::string>& fields) {
  std::string out;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i) out += ' ';
    out += fields[i];
  }
  return out;
}

// One line of a transaction as a change, or the message that ends it.
Result<core::Change> transaction_change(const std::vector<std::string>& f) {
  // Both arms yield a temporary string, a copy of f[0] where there is one, and the reference keeps
  // it alive until the function returns.
  const std::string& kw = f.empty() ? std::string() : f[0];
  // The fewest fields that each keyword needs, itself counted; 0 marks a word that is none of the
  // four. The check below keeps every index and begin() + n further down within the fields. Values
  // may be missing altogether: UPD with a list code, 7 and 3 is an update of row 7 at version 3
  // with no values.
  std::size_t least = kw == "INS" ? 2 : kw == "UPD" ? 4 : kw == "DEL" ? 4 : kw == "AUD" ? 3 : 0;
  if (least == 0 || f.size() < least) {
    return fail("'" + joined(f) + "' is not part of a transaction");
  }
  // AUD is settled before the list lookup, because its second field is not a list code.
  if (kw == "AUD") {
    return core::Change{core::Audit{f[1], f[2], std::vector<std::string>(f.begin() + 3, f.end())}};
  }
  std::optional<TableId> t = TableId::from_code(f[1]);
  if (!t) return fail("unknown list '" + f[1] + "'");
  if (kw == "INS")
    return core::Change{core::Insert{*t, std::vector<std::string>(f.begin() + 2, f.end())}};
  auto row = text::parse_u64(f[2]);
  if (!row) return fail("a number was expected");
  auto ver = text::parse_u64(f[3]);
  if (!ver) return fail("a number was expected");
  if (kw == "DEL") return core::Change{core::Delete{*t, *row, *ver}};
  return core::Change{
      core::Update{*t, *row, *ver, std::vector<std::string>(f.begin() + 4, f.end())}};
}

// 1 to 64 characters, none a control, a blank or other white space; a
// leading "-" is allowed.
bool usable_helper_name(std::string_view name) {
  // Counts decoded characters, not bytes, so 64 two-byte letters pass although they fill 128
  // bytes. An empty name falls out of the loop with 0 and is refused at the end.
  std::size_t count = 0;
  for (std::size_t i = 0; i < name.size();) {
    text::unicode::Unit u = text::unicode::decode_at(name, i);
    if (u.bad) return false;
    if (u.cp <= 0x20 || (u.cp >= 0x7F && u.cp <= 0x9F) || text::is_white_space(u.cp)) {
      return false;
    }
    i += u.size;
    ++count;
  }
  return count >= 1 && count <= 64;
}

std::chrono::nanoseconds seconds_to_duration(double s) {
  constexpr double longest = 9.2e9;  // seconds that still fit in nanoseconds
  // Written as !(s >= 0) so that NaN is caught along with negative numbers. All of these, and
  // anything above the limit, become the longest duration instead of overflowing the cast: 9.2e9 s
  // is 9.2e18 ns, just under the INT64_MAX of about 9.22e18. A plain 1.5 gives 1500000000 ns, and
  // 0 stays 0.
  if (!(s >= 0) || s > longest) return std::chrono::nanoseconds(INT64_MAX);
  return std::chrono::nanoseconds(static_cast<std::int64_t>(s * 1e9));
}

// Who the connection speaks for. The roles are worked out once, at HELLO, and are not looked up
// again while the connection lasts.
struct Person {
  std::string name;
  core::RoleSet roles;
};

// The entries that a SINCE answer holds, taken under the lock and written
// out after it is released, so that commits need not wait for the writing.
// Entries are never changed once appended, so the answer holds exactly the
// entries up to `newest` however many are committed while it is written.
struct SinceAnswer {
  journal::EntryList::Range entries;
  // Sent on the END line even when entries up to it were withheld, so a client that asks SINCE
  // with this number next does not go over them again.
  std::uint64_t newest = 0;
  bool audits = false;  // whether aud entries are shown
};

// A SINCE answer is formatted and sent in pieces of about this size, so that
// a client that reads slowly, or not at all, holds one piece of memory, not
// the whole journal.
constexpr std::size_t SINCE_PIECE = std::size_t{64} << 10;

// One connection's state, used by the thread that calls run(). helper_name_ and person_ start
// empty and are set on success alone, so a refused SESSION or HELLO leaves them as they were.
class Connection {
 public:
  Connection(store::Fd fd, std::shared_ptr<SharedState> shared,
             std::optional<SessionSocket> session, SessionTimes times)
      : fd_(std::move(fd)),
        reader_(fd_.get()),
        shared_(std::move(shared)),
        session_(std::move(session)),
        times_(times),
        started_(core::Clock::now()) {}

  // Ends without an answer when no further line can be read, and otherwise after a failed send or
  // an answer that closes.
  void run() {
    for (;;) {
      core::LineRequest req;
      req.line_duration = times_.line;
      // Worked out anew for each request, since HELLO can move the connection from the limit for
      // people to the one for admins.
      auto deadline = core::deadline_after(idle_limit());
      if (!person_) {
        // Before HELLO the connection as a whole has the hello duration,
        // every line of it included.
        auto hello_end = started_ + times_.hello;
        // Counted from the start of the connection, so a failed line before HELLO buys no time:
        // with the default of 30 s, a bad line at 20 s leaves 10 s. The longer idle limit, an hour
        // by default on the owner's socket, does not apply until HELLO succeeds.
        deadline = std::min(deadline, hello_end);
        req.hard_deadline = hello_end;
      }
      req.first_deadline = deadline;
      auto line = core::read_protocol_line(reader_, req);
      if (!line) return;

      // Reads the whole of a transaction before the lock is taken, so a client that sends its
      // changes slowly does not hold up the other connections.
      std::variant<Request, ParseError> parsed = parse(*line, req);
      if (auto* pe = std::get_if<ParseError>(&parsed)) {
        // A line that cannot be parsed is answered but not counted in answered_, so a SESSION line
        // may still follow it.
        if (!send_reply(err_line(pe->message)) || pe->close) return;
        continue;
      }
      std::string reply;
      bool close = false;
      std::optional<SinceAnswer> since;
      {
        // Held from the time stamp to the end of the commit, so that time stamps are taken in the
        // order in which requests are carried out. The inner block ends before any sending,
        // because a slow reader would otherwise block every other connection.
        std::lock_guard<std::mutex> lock(shared_->mu);
        std::string time = core::now_text();
        dispatch(std::get<Request>(parsed), time, reply, close, since);
      }
      // The answer is sent before close is looked at, so that a refusal or the "bye" still reaches
      // the client. With since set, reply is empty and is not sent.
      if (since ? !send_since(*since) : !send_reply(reply)) return;
      if (close) return;
      ++answered_;
    }
  }

 private:
  // The whole reply has the line duration from its first byte; a peer that
  // reads too slowly for that loses the connection.
  bool send_reply(std::string_view bytes) {
    return store::send_all_by(fd_.get(), bytes, core::deadline_after(times_.line)).ok();
  }

  // The same for a SINCE answer: its pieces share the one line duration.
  bool send_since(const SinceAnswer& a) {
    auto deadline = core::deadline_after(times_.line);
    std::string piece;
    // A piece is sent once it has reached SINCE_PIECE, so its last line can run past that size;
    // the spare 1024 bytes take a short overrun without a new allocation.
    piece.reserve(SINCE_PIECE + 1024);
    std::string line;
    for (std::size_t i = 0; i < a.entries.size(); ++i) {
      const journal::JournalEntry& e = a.entries[i];
      // Skipped entries leave gaps in the sequence numbers that a person without the admin role
      // sees.
      if (e.op == journal::JournalOp::Aud && !a.audits) continue;
      line.clear();
      journal::append_line(line, e);
      // The journal line travels as a single field of the E line, so the client has to decode the
      // protocol line first and then the entry inside it.
      piece += text::encode_line({"E", line});
      if (piece.size() < SINCE_PIECE) continue;
      if (!store::send_all_by(fd_.get(), piece, deadline).ok()) return false;
      piece.clear();
    }
    // Added even when no entry was, so the client can tell a finished answer from a broken one,
    // and a SINCE with nothing new gets this line alone.
    piece += text::encode_line({"END", std::to_string(a.newest)});
    return store::send_all_by(fd_.get(), piece, deadline).ok();
  }

  // On the session socket the limit for people also holds before HELLO, while person_ is still
  // empty. The configured values are in seconds.
  std::chrono::nanoseconds idle_limit() const {
    if (!session_) return times_.owner_idle;
    const core::SessionConfig& cfg = session_->second;
    return seconds_to_duration(person_ && person_->roles.admin ? cfg.idle_admins : cfg.idle_people);
  }

  // Turns a request line into a whole request. For TXN it goes on reading lines and gathers their
  // changes in the request; nothing is applied here, so a bad line or a lost connection drops what
  // was gathered and leaves the shared state untouched.
  std::variant<Request, ParseError> parse(const std::string& line, core::LineRequest& req) {
    Result<Request> r = parse_request(line);
    if (!r) return ParseError{r.error()};
    // Points into r itself, so the changes added below leave with r when it is moved out.
    auto* t = std::get_if<TxnReq>(&*r);
    if (!t) return std::move(*r);
    for (;;) {
      auto next = core::read_protocol_line(reader_, req);
      if (!next) return ParseError{"the connection ended inside a transaction", true};
      auto c = parse_transaction_line(*next);
      if (!c) return ParseError{c.error()};
      // An empty optional stands for COMMIT. TXN followed at once by COMMIT gives a transaction
      // with no changes.
      if (!*c) return std::move(*r);
      t->changes.push_back(std::move(**c));
    }
  }

  // Needs the shared mutex held, since the refusal is committed to the state. It sets close in
  // either case: true where a session cannot begin, false where a role is lacking and the person
  // may go on with other requests.
  std::string refuse(const std::string& actor, const std::string& reason, const std::string& time,
                     bool close_after, bool& close) {
    close = close_after;
    return refuse_session(shared_->st, actor, reason, time);
  }

  // Commits one audit entry on its own, apart from any transaction of the client. The caller holds
  // the shared mutex.
  void record(const std::string& actor, core::Audit a, const std::string& time) {
    std::vector<core::Change> one{core::Change{std::move(a)}};
    (void)core::commit_changes(shared_->st, one, actor, "tui", time);
  }

  // Runs with the mutex held. The order of the checks is what lets the handlers dereference
  // freely: on_hello needs helper_name_ on the session socket, and on_since and on_txn need
  // person_.
  void dispatch(Request& r, const std::string& time, std::string& reply, bool& close,
                std::optional<SinceAnswer>& since) {
    core::ServerState& st = shared_->st;
    // Comes before the other checks because on_session makes its own, and a repeated or misplaced
    // SESSION has to be refused there.
    if (auto* s = std::get_if<SessionReq>(&r)) {
      reply = on_session(*s, time, close);
      return;
    }
    if (session_ && !helper_name_) {
      reply = refuse("unknown", "a session must start with the helper's SESSION line", time, true,
                     close);
      return;
    }
    // Holds for BYE too: before HELLO it gets this error and the connection stays open.
    if (!std::holds_alternative<HelloReq>(r) && !person_) {
      reply = err_line("say HELLO first");
      return;
    }
    if (std::holds_alternative<HelloReq>(r) && person_) {
      reply = err_line("HELLO was already said");
      return;
    }
    if (auto* h = std::get_if<HelloReq>(&r)) {
      reply = on_hello(*h, time, close);
    } else if (auto* s = std::get_if<SinceReq>(&r)) {
      since = on_since(st, s->n);
    } else if (auto* t = std::get_if<TxnReq>(&r)) {
      reply = on_txn(*t, time, close);
    } else {
      // Only ByeReq is left at this point.
      reply = text::encode_line({"OK", "bye"});
      close = true;
    }
  }

  std::string on_session(const SessionReq& s, const std::string& time, bool& close) {
    core::ServerState& st = shared_->st;
    // answered_ is above 0 once any parsed request has been answered, so a second SESSION is
    // refused as well as one on the owner's socket.
    if (!session_ || answered_ != 0) {
      return refuse(person_ ? person_->name : "unknown",
                    "SESSION is said only by the SSH helper, first", time, true, close);
    }
    if (!usable_helper_name(s.name)) {
      return refuse("unknown", "the helper gave no usable name", time, true, close);
    }
    const auto& key = session_->second.session_key;
    // Where a key is configured, a SESSION line without one counts the same as a line with a wrong
    // one.
    if (key && !(s.key && text::same_secret(*s.key, *key))) {
      std::string text =
          "a SESSION line for " + s.name + " without the session key: not from the SSH helper";
      // The gate belongs to the shared state, so repeats are counted across connections and under
      // one key, whatever name the line gives. It decides only whether an entry is written, with
      // the number held back added to its text; the client gets the error each time.
      core::RepeatVerdict v =
          core::note_repeat(st.session_gate, "session-key", core::wall_seconds());
      if (v.due)
        record("unknown", core::Audit{"", "denied", {core::with_repeats(text, v.held_back)}}, time);
      // Set by hand, since this path does not go through refuse().
      close = true;
      return err_line("SESSION is said only by the SSH helper, first");
    }
    helper_name_ = s.name;
    return text::encode_line({"OK", "session"});
  }

  // Settles name and roles. On the owner's socket the name is the one HELLO gives and all three
  // roles are granted. On the session socket HELLO's name is ignored: if SESSION said "ann" and
  // HELLO says "bob", the person is "ann", with the roles that the data folder gives her at this
  // moment.
  std::string on_hello(const HelloReq& h, const std::string& time, bool& close) {
    core::ServerState& st = shared_->st;
    Person p;
    std::string word;
    if (!session_) {
      p.name = h.name.empty() ? "unknown" : h.name;
      p.roles = core::RoleSet{true, true, true};
      word = "local";
    } else {
      p.name = *helper_name_;
      auto lists = core::load_users_and_roles(session_->first);
      // A failure to load the lists and a failure to resolve the name end alike: refused, recorded
      // and closed.
      Result<core::RoleSet> roles = lists ? core::resolve_roles(*lists, p.name) : lists.failure();
      if (!roles) return refuse(p.name, "not let in: " + roles.error(), time, true, close);
      p.roles = *roles;
      word = "ssh";
    }
    // Committed before the reply is built, so the sequence number in the reply is read after the
    // login entry.
    record(p.name, core::Audit{"", "login", {word, core::roles_text(p.roles)}}, time);
    person_ = p;
    return text::encode_line({"OK", "corvaned", core::VERSION, std::to_string(st.newest_seq()),
                              core::roles_text(p.roles), p.name});
  }

  SinceAnswer on_since(const core::ServerState& st, std::uint64_t n) const {
    const auto& entries = st.journal.entries;
    // Finds the first entry with a sequence number above n, which needs the entries in ascending
    // order. With entries 1 to 5 and n = 3 the answer starts at 4; with n = 5 or more it is empty.
    auto it =
        std::upper_bound(entries.begin(), entries.end(), n,
                         [](std::uint64_t v, const journal::JournalEntry& e) { return v < e.seq; });
    return SinceAnswer{entries.range(it.index()), st.newest_seq(), person_->roles.admin};
  }

  // Checks roles over the whole list before anything is applied, so a refusal leaves none of the
  // changes behind. dispatch has made sure that person_ is set.
  std::string on_txn(TxnReq& t, const std::string& time, bool& close) {
    core::ServerState& st = shared_->st;
    const Person& p = *person_;
    bool web = false, data = false;
    for (const core::Change& c : t.changes) {
      if (const auto* a = std::get_if<core::Audit>(&c)) {
        web |= a->key == "web";
      } else {
        data = true;
      }
    }
    if (web) {
      if (!p.roles.admin) {
        return refuse(p.name, "only an admin may open or close the web page", time, false, close);
      }
      // A malformed value gets a plain error without a "denied" entry, unlike a missing role.
      for (const core::Change& c : t.changes) {
        const auto* a = std::get_if<core::Audit>(&c);
        if (!a || a->key != "web") continue;
        if (a->values.size() != 1 || (a->values[0] != "open" && a->values[0] != "closed")) {
          return err_line("the web page is either open or closed");
        }
      }
    }
    // Judged apart from the web check, so a transaction with both kinds of change needs both
    // roles, and an admin who is not an editor may not change data.
    if (data && !p.roles.editor) {
      return refuse(p.name,
                    p.name + " may not change data (roles: " + core::roles_text(p.roles) + ")",
                    time, false, close);
    }
    core::CommitResult r = core::apply_transaction(st, t.changes, p.name, "tui", time);
    if (r.ok()) {
      // The newest sequence number comes first, then the row numbers: newest 812 with rows 57 and
      // 58 gives OK, 812, 57, 58.
      std::vector<std::string> f{"OK", std::to_string(st.newest_seq())};
      for (auto n : r.rows) f.push_back(std::to_string(n));
      return text::encode_line(f);
    }
    // A conflict has its own keyword and names the list and the row, so the client can find what
    // clashed without reading the text. The connection stays open, as it does after the other
    // commit errors.
    if (r.error->kind == core::CommitError::Kind::Conflict) {
      return text::encode_line({"CONFLICT", std::string(r.error->table.code()),
                                std::to_string(r.error->row), core::commit_error_text(*r.error)});
    }
    return err_line(core::commit_error_text(*r.error));
  }

  // Declared before reader_, which is built from its descriptor: members are initialised in the
  // order of declaration, whatever order the constructor lists.
  store::Fd fd_;
  core::DeadlineReader reader_;
  std::shared_ptr<SharedState> shared_;
  std::optional<SessionSocket> session_;
  SessionTimes times_;
  core::Clock::time_point started_;
  std::optional<std::string> helper_name_;
  std::optional<Person> person_;
  // Counts the parsed requests whose answers were sent, and serves on_session to tell whether
  // SESSION comes first.
  std::uint64_t answered_ = 0;
};

}  // namespace

// Looks at the shape of a line only; whether the request is allowed now is left to dispatch.
// Surplus fields are ignored, and a SESSION without a name passes here with an empty one, which
// on_session then refuses.
Result<Request> parse_request(std::string_view line) {
  auto fields = text::decode_line(line);
  if (!fields) return fields.failure();
  const auto& f = *fields;
  const std::string& kw = f[0];
  if (kw == "SESSION") {
    SessionReq s;
    if (f.size() > 1) s.name = f[1];
    if (f.size() > 2) s.key = f[2];
    return Request{s};
  }
  if (kw == "HELLO") {
    if (f.size() < 2 || f[1] != "1") return fail("this server speaks protocol 1");
    return Request{HelloReq{f.size() > 2 ? f[2] : std::string()}};
  }
  if (kw == "SINCE") {
    auto n = f.size() > 1 ? text::parse_u64(f[1]) : std::nullopt;
    if (!n) return fail("a number was expected");
    return Request{SinceReq{*n}};
  }
  if (kw == "BYE") return Request{ByeReq{}};
  if (kw == "TXN") return Request{TxnReq{}};
  return fail("unknown request '" + kw + "'");
}

Result<std::optional<core::Change>> parse_transaction_line(std::string_view line) {
  auto f = text::decode_line(line);
  if (!f) return f.failure();
  // Caught before transaction_change, which would report COMMIT as no part of a transaction.
  if ((*f)[0] == "COMMIT") return std::optional<core::Change>();
  auto c = transaction_change(*f);
  if (!c) return c.failure();
  return std::optional<core::Change>(std::move(*c));
}

// A caller whose state is shared must hold its mutex. The entry and the client's line carry the
// same reason.
std::string refuse_session(core::ServerState& st, const std::string& actor,
                           const std::string& reason, const std::string& time) {
  std::vector<core::Change> one{core::Change{core::Audit{"", "denied", {reason}}}};
  (void)core::commit_changes(st, one, actor, "tui", time);
  return err_line(reason);
}

void handle_session(store::Fd fd, std::shared_ptr<SharedState> shared,
                    std::optional<SessionSocket> session, SessionTimes times) {
  Connection c(std::move(fd), std::move(shared), std::move(session), times);
  c.run();
}

}  // namespace server
