/*
 * Calls print_at with chosen times in seconds and compares its return values and the captured
 * stderr: a message is printed at most once in 60 seconds, with a count of the calls since the
 * last print.
 */
#include "core/log_gate.h"

#include <gtest/gtest.h>

namespace core {
namespace {

TEST(LogGate, OneLineAMinuteCountingTheOnesHeldBack) {
  LogGate gate;
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(gate.print_at("m", 1000));
  EXPECT_FALSE(gate.print_at("m", 1000));
  EXPECT_FALSE(gate.print_at("m", 1059));
  // The count is 3: the second call at 1000, the one at 1059 and this one.
  EXPECT_TRUE(gate.print_at("m", 1060));
  EXPECT_FALSE(gate.print_at("m", 1119));
  EXPECT_TRUE(gate.print_at("m", 5000));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "corvaned: m (1 since the last such message)\n"
            "corvaned: m (3 since the last such message)\n"
            "corvaned: m (2 since the last such message)\n");
}

TEST(LogGate, TheFirstLineIsPrintedEvenWithAClockNearItsStart) {
  LogGate gate;
  ::testing::internal::CaptureStderr();
  // Time 0 must not pass for an earlier print.
  EXPECT_TRUE(gate.print_at("m", 0));
  EXPECT_FALSE(gate.print_at("m", 59));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "corvaned: m (1 since the last such message)\n");
}

}  // namespace
}  // namespace core
