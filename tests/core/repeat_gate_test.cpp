/*
 * Drives note_repeat with chosen times to pin down a gate that lets one record per key through in
 * 600 seconds and counts the others, a count that with_repeats turns into text. The last test
 * covers time_text and now_text.
 */
#include "core/repeat_gate.h"

#include <gtest/gtest.h>

#include "core/clock.h"

namespace core {
namespace {

TEST(RepeatGate, FirstRefusalIsDue) {
  RepeatGate g;
  auto v = note_repeat(g, "k", 100);
  EXPECT_TRUE(v.due);
  EXPECT_EQ(v.held_back, 0u);
  EXPECT_EQ(with_repeats("text", v.held_back), "text");
}

TEST(RepeatGate, WindowCountsFromTheLastRecord) {
  RepeatGate g;
  EXPECT_TRUE(note_repeat(g, "k", 0).due);
  EXPECT_FALSE(note_repeat(g, "k", 10).due);
  EXPECT_FALSE(note_repeat(g, "k", 20).due);
  EXPECT_FALSE(note_repeat(g, "k", 599).due);
  // The calls at 10, 20 and 599 were held back, hence 3. The next window starts here, so 1199 is
  // one second too early for this key, while another key has a window of its own.
  auto v = note_repeat(g, "k", 600);
  EXPECT_TRUE(v.due);
  EXPECT_EQ(v.held_back, 3u);
  EXPECT_EQ(with_repeats("no", 3), "no (and 3 more like it before, not recorded one by one)");
  EXPECT_FALSE(note_repeat(g, "k", 1199).due);
  EXPECT_TRUE(note_repeat(g, "other", 1199).due);
}

TEST(RepeatGate, OneHeldBackUsesTheSingularForm) {
  EXPECT_EQ(with_repeats("no", 1), "no (and 1 more like it before, not recorded one by one)");
}

TEST(RepeatGate, AFullGateSweepsExpiredKeys) {
  RepeatGate g;
  for (int i = 0; i < 4096; ++i) note_repeat(g, "key" + std::to_string(i), 0);
  EXPECT_EQ(g.size(), 4096u);
  // All 4096 keys date from time 0 and have expired by 600, so adding to the full gate leaves just
  // the new key.
  note_repeat(g, "fresh", 600);
  EXPECT_EQ(g.size(), 1u);
  // Below the limit nothing is swept.
  RepeatGate small;
  note_repeat(small, "a", 0);
  note_repeat(small, "b", 5000);
  EXPECT_EQ(small.size(), 2u);
}

TEST(Clock, TimeText) {
  EXPECT_EQ(time_text(0), "1970-01-01T00:00:00Z");
  EXPECT_EQ(time_text(951825600), "2000-02-29T12:00:00Z");
  // Times before the epoch are clamped to it.
  EXPECT_EQ(time_text(-5), "1970-01-01T00:00:00Z");
  EXPECT_EQ(time_text(1773039900), "2026-03-09T07:05:00Z");
  EXPECT_EQ(now_text().size(), 20u);
}

}  // namespace
}  // namespace core
