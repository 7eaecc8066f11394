// How long a commit waits behind a SINCE 0 of a million journal entries:
// one owner's connection asks for the whole journal while another commits
// one audit entry after the other, both through the session protocol on
// socket pairs, as the server runs them.
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "audit_journal.h"
#include "core/state.h"
#include "server/session.h"
#include "store/sys.h"
#include "temp_folder.h"
#include "text/codec.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint64_t ENTRIES = 1000000;

double millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// One owner's connection on a socket pair, its handler on a thread.
class Client {
 public:
  explicit Client(std::shared_ptr<server::SharedState> shared) {
    int fds[2];
    ::socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
    fd_ = fds[0];
    server::SessionTimes times;
    times.line = std::chrono::seconds(600);
    thread_ = std::thread(
        [=] { server::handle_session(store::Fd(fds[1]), shared, std::nullopt, times); });
  }
  ~Client() {
    ::close(fd_);
    thread_.join();
  }
  void send(const std::string& bytes) {
    (void)store::send_all_by(fd_, bytes, Clock::now() + std::chrono::seconds(60));
  }
  // Reads up to the line that starts with `start`, giving it.
  std::string until(const std::string& start) {
    for (;;) {
      std::size_t lf;
      while ((lf = buf_.find('\n', from_)) != std::string::npos) {
        std::string line = buf_.substr(from_, lf - from_);
        from_ = lf + 1;
        if (line.compare(0, start.size(), start) == 0) {
          buf_.erase(0, from_);
          from_ = 0;
          return line;
        }
      }
      buf_.erase(0, from_);
      from_ = 0;
      char tmp[1 << 16];
      ssize_t n = ::read(fd_, tmp, sizeof tmp);
      if (n <= 0) return "";
      buf_.append(tmp, static_cast<std::size_t>(n));
    }
  }

 private:
  int fd_ = -1;
  std::thread thread_;
  std::string buf_;
  std::size_t from_ = 0;
};

}  // namespace

int main() {
  const bench::TempFolder temp("cv-bench-since_wait");
  const std::string& dir = temp.path();
  if (!bench::write_audit_journal(dir + "/" + core::JOURNAL_NAME, ENTRIES)) {
    std::fprintf(stderr, "since_wait: cannot write the journal\n");
    return 1;
  }
  auto opened = bench::open_state("since_wait", temp.path());
  if (!opened) return 1;
  auto shared = std::make_shared<server::SharedState>();
  shared->st = std::move(*opened);

  std::vector<double> alone, waits;
  double since_ms = 0;
  {
    Client reader(shared), writer(shared);
    for (Client* c : {&reader, &writer}) {
      c->send(text::encode_line({"HELLO", "1"}));
      c->until("OK");
    }
    const std::string txn = text::encode_line({"TXN"}) +
                            text::encode_line({"AUD", "", "note", "while SINCE runs"}) +
                            text::encode_line({"COMMIT"});
    // The same commits with nothing else running, for the machine's own spread.
    for (int i = 0; i < 500; ++i) {
      auto t0 = Clock::now();
      writer.send(txn);
      writer.until("OK");
      alone.push_back(millis(Clock::now() - t0));
    }
    std::atomic<bool> done{false};
    std::thread drain([&] {
      auto t0 = Clock::now();
      reader.send(text::encode_line({"SINCE", "0"}));
      reader.until("END");
      since_ms = millis(Clock::now() - t0);
      done = true;
    });
    // The reader's request is under way before the first commit.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    while (!done) {
      auto t0 = Clock::now();
      writer.send(txn);
      writer.until("OK");
      waits.push_back(millis(Clock::now() - t0));
    }
    drain.join();
  }
  if (waits.empty()) return 1;
  std::sort(waits.begin(), waits.end());
  std::sort(alone.begin(), alone.end());
  auto p99 = [](const std::vector<double>& v) { return v[v.size() * 99 / 100]; };
  std::printf("since_0_entries: %llu entries\n", static_cast<unsigned long long>(ENTRIES));
  std::printf("since_0_whole_reply: %.1f ms\n", since_ms);
  std::printf("commits_during_since_0: %zu commits\n", waits.size());
  std::printf("commit_behind_since_0_median: %.2f ms\n", waits[waits.size() / 2]);
  std::printf("commit_behind_since_0_p99: %.2f ms\n", p99(waits));
  std::printf("commit_behind_since_0_max: %.2f ms\n", waits.back());
  std::printf("commit_alone_median: %.2f ms\n", alone[alone.size() / 2]);
  std::printf("commit_alone_p99: %.2f ms\n", p99(alone));
  std::printf("commit_alone_max: %.2f ms\n", alone.back());
  return 0;
}
