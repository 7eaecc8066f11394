// A server killed with SIGKILL at random moments while clients commit: after
// each restart every acknowledged transaction is in the journal, and the
// journal always verifies, so the server always starts again.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "e2e/client.h"

namespace e2e {
namespace {

constexpr int ROUNDS = 20;
constexpr int WRITERS = 4;

// tag -> row number, of every insert the server acknowledged.
using Acked = std::map<std::string, std::string>;

// Commits until the connection fails: the first writer twenty items per
// transaction, the others one.
void write_until_killed(const std::string& socket, int round, int writer, std::mutex& mu,
                        Acked& acked, std::atomic<bool>& said_hello) {
  auto c = Connection::open(socket, 5s);
  if (!c || !say_hello(*c, "writer" + std::to_string(writer))) return;
  said_hello = true;
  const int batch = writer == 0 ? 20 : 1;
  for (int i = 0;; ++i) {
    std::vector<std::string> tags;
    std::vector<std::vector<std::string>> lines;
    for (int k = 0; k < batch; ++k) {
      tags.push_back("R" + std::to_string(round) + "-W" + std::to_string(writer) + "-" +
                     std::to_string(i) + "-" + std::to_string(k));
      lines.push_back(insert_item(tags.back()));
    }
    auto r = commit(*c, lines);
    if (!r) return;
    // Anything but an acknowledgement is a fault of the server.
    if (r->size() != 2 + tags.size() || (*r)[0] != "OK") {
      ADD_FAILURE() << "unexpected reply to a commit: " << (r->empty() ? "" : (*r)[0]);
      return;
    }
    std::lock_guard<std::mutex> g(mu);
    for (std::size_t k = 0; k < tags.size(); ++k) acked[tags[k]] = (*r)[2 + k];
  }
}

// Every acknowledged insert, with its row number, among the ins lines of
// the journal as SINCE 0 gives it; and each tag at most once.
void expect_all_kept(const TempFolder& dir, const Acked& acked) {
  auto c = owner_hello(dir.path(), "checker");
  ASSERT_TRUE(c);
  auto all = since(*c, 0);
  ASSERT_TRUE(all);
  // Nothing commits meanwhile: the checker's own login is the last line.
  auto journal = read_file(dir.file("corvane.journal"));
  ASSERT_TRUE(journal);
  EXPECT_EQ(all->lines, file_lines(*journal)) << "SINCE 0 and the journal file differ";
  std::map<std::string, std::string> kept;
  for (const std::string& line : all->lines) {
    const auto f = split_tabs(line);
    if (f.size() < 15 || f[6] != "ins") continue;
    // The item's Asset Tag is its third value.
    EXPECT_TRUE(kept.emplace(f[12 + 2], f[8]).second) << "inserted twice: " << f[14];
  }
  std::size_t missing = 0;
  for (const auto& [tag, row] : acked) {
    auto it = kept.find(tag);
    if (it == kept.end()) {
      ++missing;
      ADD_FAILURE() << "acknowledged but lost: " << tag;
    } else {
      EXPECT_EQ(it->second, row) << tag;
    }
  }
  EXPECT_EQ(missing, 0u);
}

TEST(CrashSafety, KilledAtRandomMomentsNoAcknowledgedCommitIsLost) {
  TempFolder dir;
  const std::string socket = dir.file("corvaned.sock");
  std::mt19937 rng(std::random_device{}());
  std::uniform_int_distribution<int> pause_ms(0, 60);
  std::mutex mu;
  Acked acked;
  ServerProcess server;
  for (int round = 0; round <= ROUNDS; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_TRUE(server.start_serving(dir.path())) << server.err();
    ASSERT_NO_FATAL_FAILURE(expect_all_kept(dir, acked));
    if (round == ROUNDS) break;

    std::vector<std::thread> writers;
    std::vector<std::atomic<bool>> greeted(WRITERS);
    for (int w = 0; w < WRITERS; ++w) {
      writers.emplace_back(write_until_killed, socket, round, w, std::ref(mu), std::ref(acked),
                           std::ref(greeted[w]));
    }
    // Kill while the writers are committing, not before they began.
    for (int w = 0; w < WRITERS; ++w) {
      for (int i = 0; i < 500 && !greeted[w]; ++i) std::this_thread::sleep_for(1ms);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms(rng)));
    server.stop(SIGKILL);
    for (std::thread& t : writers) t.join();
    EXPECT_EQ(server.end_signal(), SIGKILL);
  }
  // The rounds really committed something.
  EXPECT_GT(acked.size(), static_cast<std::size_t>(ROUNDS));
  int cuts = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    cuts += e.path().filename().string().rfind("corvane.journal.cut-", 0) == 0;
  }
  RecordProperty("acknowledged", static_cast<int>(acked.size()));
  RecordProperty("unfinished_ends_cut", cuts);
}

}  // namespace
}  // namespace e2e
