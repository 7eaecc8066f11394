// Sixty-four people on the session socket committing at once: no transaction
// is lost and every reply agrees with the journal.
#include <gtest/gtest.h>

#include <latch>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "e2e/client.h"

namespace e2e {
namespace {

// Each client thread opens its own session, waits at a latch until the others are there, then
// commits uniquely tagged items and stores each reply in a shared map under a mutex. Once the
// threads are joined, that map stands for what the clients were told. It is then checked in both
// directions against the lines the server hands out, which must themselves equal the journal file.
constexpr int CLIENTS = 64;
constexpr int COMMITS = 20;

struct Ack {
  std::string person;
  std::uint64_t seq = 0;
  std::string row;
};

std::uint64_t number(const std::string& s) { return std::stoull(s); }

std::string person(int i) { return "p" + std::to_string(i + 1); }

TEST(Load, SixtyFourSessionsCommittingAtOnceLoseNothing) {
  TempFolder dir;
  std::string users = "# everyone of the load test edits\n";
  for (int i = 0; i < CLIENTS; ++i) users += person(i) + " viewer,editor\n";
  ASSERT_TRUE(write_file(dir.file("users"), users, 0600));
  ServerProcess server;
  ASSERT_TRUE(server.start_serving(dir.path())) << server.err();
  const std::string socket = dir.file("corvaned-session.sock");

  std::mutex mu;
  std::map<std::string, Ack> acked;  // by tag
  std::latch ready(CLIENTS);
  std::vector<std::thread> clients;
  for (int i = 0; i < CLIENTS; ++i) {
    clients.emplace_back([&, i] {
      auto c = Connection::open(socket);
      std::optional<Hello> hello;
      if (c) hello = open_session(*c, person(i));
      // A client whose session failed arrives here too; otherwise the count would never reach zero
      // and the other 63 would wait forever.
      ready.arrive_and_wait();
      if (!hello) {
        ADD_FAILURE() << person(i) << " was not let in";
        return;
      }
      EXPECT_EQ(hello->roles, "viewer,editor");
      EXPECT_EQ(hello->name, person(i));
      std::uint64_t last_seq = number(hello->seq);
      for (int k = 0; k < COMMITS; ++k) {
        const std::string tag = person(i) + "-" + std::to_string(k);
        // The commit runs before the lock is taken, so the mutex does not put the clients' commits
        // in a row.
        auto r = commit(*c, {insert_item(tag)});
        if (!r || r->size() != 3 || (*r)[0] != "OK") {
          ADD_FAILURE() << person(i) << ": commit " << k << " not acknowledged";
          return;
        }
        const std::uint64_t seq = number((*r)[1]);
        EXPECT_GT(seq, last_seq) << person(i);
        last_seq = seq;
        std::lock_guard<std::mutex> g(mu);
        acked[tag] = Ack{person(i), seq, (*r)[2]};
      }
      auto bye = c->ask({"BYE"});
      EXPECT_TRUE(bye && (*bye)[0] == "OK");
    });
  }
  for (std::thread& t : clients) t.join();
  // 64 * 20 = 1280 different tags, p1-0 to p64-19; a client that gave up early leaves the map
  // short and ends the test here.
  ASSERT_EQ(acked.size(), static_cast<std::size_t>(CLIENTS * COMMITS));

  std::set<std::string> rows;
  std::set<std::uint64_t> seqs;
  for (const auto& [tag, a] : acked) {
    EXPECT_TRUE(rows.insert(a.row).second) << "row " << a.row << " given twice";
    EXPECT_TRUE(seqs.insert(a.seq).second) << "seq " << a.seq << " given twice";
  }

  auto owner = owner_hello(dir.path(), "checker");
  ASSERT_TRUE(owner);
  auto all = since(*owner, 0);
  ASSERT_TRUE(all);
  auto journal = read_file(dir.file("corvane.journal"));
  ASSERT_TRUE(journal);
  EXPECT_EQ(all->lines, file_lines(*journal));

  // Each one-line transaction's reply names the seq and row of its line.
  std::size_t inserts = 0;
  std::size_t logins = 0;
  for (const std::string& line : all->lines) {
    const auto f = split_tabs(line);
    ASSERT_GE(f.size(), 13u);
    if (f[6] == "aud") {
      logins += f[10] == "login";
      continue;
    }
    ASSERT_EQ(f[6], "ins");
    ++inserts;
    auto it = acked.find(f[14]);
    if (it == acked.end()) {
      ADD_FAILURE() << "not acknowledged: " << line;
      continue;
    }
    EXPECT_EQ(f[1], std::to_string(it->second.seq));
    EXPECT_EQ(f[8], it->second.row);
    EXPECT_EQ(f[4], it->second.person);
    EXPECT_EQ(f[11], "1");
  }
  // Each ins line was looked up by its tag above, so an equal count shows that no acknowledged
  // commit is absent from the journal.
  EXPECT_EQ(inserts, acked.size());
  // One login for each client and one for checker: 65.
  EXPECT_EQ(logins, static_cast<std::size_t>(CLIENTS + 1));

  // People who are not admins read the journal without its audit lines.
  auto viewer = Connection::open(socket);
  ASSERT_TRUE(viewer);
  ASSERT_TRUE(open_session(*viewer, person(0)));
  auto seen = since(*viewer, 0);
  ASSERT_TRUE(seen);
  // p1 has no admin role, so the login lines are left out and the 1280 inserts remain.
  EXPECT_EQ(seen->lines.size(), acked.size());
}

}  // namespace
}  // namespace e2e
