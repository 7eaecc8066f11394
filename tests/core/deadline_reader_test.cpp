/*
 * Feeds raw bytes through a Unix socket pair and checks what a reader with deadlines hands back at
 * the other end. Each test writes into end b of a Pair, puts a DeadlineReader on descriptor a, and
 * then either pulls lines with read_protocol_line or drives fill_buf and read_body_exact directly.
 * One LineRequest goes through successive line reads, so its budget and failed flag carry over
 * from line to line. Deadlines are absolute Clock times and have to be set shortly before the
 * reads they limit.
 */
#include "core/deadline_reader.h"

#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <thread>

namespace core {
namespace {

using namespace std::chrono_literals;

struct Pair {
  int a = -1, b = -1;
  // If socketpair fails, both ends stay -1 and the destructor closes nothing.
  Pair() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) == 0) {
      a = fds[0];
      b = fds[1];
    }
  }
  ~Pair() {
    if (a >= 0) ::close(a);
    if (b >= 0) ::close(b);
  }
  // Loops because write may take just part of the data. It blocks while the socket buffer is full,
  // so a large payload needs its own thread.
  void send(std::string_view s) const {
    std::size_t off = 0;
    while (off < s.size()) {
      ssize_t n = ::write(b, s.data() + off, s.size() - off);
      if (n <= 0) return;
      off += static_cast<std::size_t>(n);
    }
  }
  // Resetting b keeps the destructor from closing the same descriptor number twice.
  void close_writer() {
    ::close(b);
    b = -1;
  }
};

LineRequest request(Clock::duration line = 5s) {
  LineRequest req;
  req.first_deadline = Clock::now() + 5s;
  req.line_duration = line;
  return req;
}

TEST(ReadProtocolLine, LinesWithAndWithoutCr) {
  Pair p;
  p.send("HELLO\t1\nBYE\r\n");
  DeadlineReader r(p.a);
  auto req = request();
  EXPECT_EQ(read_protocol_line(r, req), "HELLO\t1");
  // Just the LF is taken off; a CR before it stays in the line.
  EXPECT_EQ(read_protocol_line(r, req), "BYE\r");
  EXPECT_FALSE(req.failed);
}

TEST(ReadProtocolLine, LongestLineAndOneByteMore) {
  // With its LF the line is exactly MAX_PROTOCOL_LINE bytes when extra is 0, and one byte over
  // when it is 1.
  for (std::size_t extra : {0u, 1u}) {
    Pair p;
    std::string body(MAX_PROTOCOL_LINE - 1 + extra, 'x');
    std::thread writer([&] {
      p.send(body + "\n");
      p.close_writer();
    });
    DeadlineReader r(p.a);
    auto req = request();
    auto line = read_protocol_line(r, req);
    if (extra == 0) {
      ASSERT_TRUE(line);
      EXPECT_EQ(line->size(), MAX_PROTOCOL_LINE - 1);
    } else {
      EXPECT_FALSE(line);
      EXPECT_TRUE(req.failed);
    }
    // Drain so that the writer can finish.
    char sink[65536];
    // After a refused line, bytes may still be unread and the writer blocked on them, so join
    // would hang. The loop ends at the end of stream that close_writer causes.
    while (::read(p.a, sink, sizeof sink) > 0) {
    }
    writer.join();
  }
}

TEST(ReadProtocolLine, SharedBudgetFailsAtTheCrossingLine) {
  Pair p;
  p.send("aaaa\nbbbb\ncccc\n");
  DeadlineReader r(p.a);
  auto req = request();
  // Counted with its LF, a line takes 5 bytes: 10 after two lines, 15 after the third, which is
  // past 12.
  req.budget = 12;
  EXPECT_EQ(read_protocol_line(r, req), "aaaa");
  EXPECT_EQ(read_protocol_line(r, req), "bbbb");
  EXPECT_FALSE(read_protocol_line(r, req));
  EXPECT_TRUE(req.failed);
}

TEST(ReadProtocolLine, NotUtf8Fails) {
  Pair p;
  // The byte 0xff cannot occur anywhere in UTF-8.
  p.send("ab\xff\n");
  DeadlineReader r(p.a);
  auto req = request();
  EXPECT_FALSE(read_protocol_line(r, req));
  EXPECT_TRUE(req.failed);
}

TEST(ReadProtocolLine, TheRestOfALineMustFollowItsFirstBytes) {
  Pair p;
  p.send("HEL");
  DeadlineReader r(p.a);
  auto req = request(100ms);
  // The first bytes are already waiting, so the 100 ms for the rest of the line must end the read.
  // The 30 s bound below tells that limit from this one of 60 s, even on a slow machine.
  req.first_deadline = Clock::now() + 60s;
  auto start = Clock::now();
  EXPECT_FALSE(read_protocol_line(r, req));
  EXPECT_TRUE(req.failed);
  EXPECT_LT(Clock::now() - start, 30s);
}

TEST(ReadProtocolLine, HardDeadlineHoldsEveryLine) {
  Pair p;
  p.send("a\n");
  DeadlineReader r(p.a);
  auto req = request(60s);
  req.hard_deadline = Clock::now() + 100ms;
  EXPECT_EQ(read_protocol_line(r, req), "a");
  // The writing end stays open, so no end of stream can finish this read; a deadline has to.
  auto start = Clock::now();
  EXPECT_FALSE(read_protocol_line(r, req));
  EXPECT_LT(Clock::now() - start, 30s);
}

TEST(DeadlineReader, PassedDeadlineFailsBeforeReceivingButGivesBufferedBytes) {
  Pair p;
  p.send("one\ntwo\n");
  DeadlineReader r(p.a);
  // The bytes already wait in the socket, but the reader has buffered none of them yet, so it
  // would have to receive.
  r.deadline = Clock::now() - 1s;
  EXPECT_FALSE(r.fill_buf().ok());
  r.deadline = Clock::now() + 5s;
  auto got = r.fill_buf();
  ASSERT_TRUE(got.ok());
  r.consume(2);
  r.deadline = Clock::now() - 1s;
  auto rest = r.fill_buf();
  ASSERT_TRUE(rest.ok());
  EXPECT_EQ(std::string(rest->data(), rest->size()), "e\ntwo\n");
}

TEST(DeadlineReader, BodyExactSmallLargeAndShort) {
  Pair p;
  std::string big(100000, 'z');
  std::thread writer([&] {
    // Header and body go out together, so reading the 3 header bytes may pull body bytes into the
    // buffer. The next read must begin with those.
    p.send("hdr" + big);
    p.send("tail");
    p.close_writer();
  });
  DeadlineReader r(p.a);
  r.deadline = Clock::now() + 10s;
  std::string a(3, '\0');
  ASSERT_TRUE(r.read_body_exact(a.data(), 3).ok());
  EXPECT_EQ(a, "hdr");
  std::string b(big.size(), '\0');
  ASSERT_TRUE(r.read_body_exact(b.data(), b.size()).ok());
  EXPECT_EQ(b, big);
  // Four bytes are left before the end of stream, so asking for 10 fails.
  std::string c(10, '\0');
  EXPECT_FALSE(r.read_body_exact(c.data(), 10).ok());
  writer.join();
}

}  // namespace
}  // namespace core
