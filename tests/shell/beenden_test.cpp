/*
 * Checks that a hook set on one thread can be triggered from another, and that ausloesen returns
 * false and calls nothing before one is set or after setzen(nullptr).
 */
#include "shell/beenden.hpp"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

namespace fieldreel::shell {
namespace {

TEST(Beendenhaken, RuftDenGesetztenHakenAusEinemAnderenFaden) {
  Beendenhaken haken;
  EXPECT_FALSE(haken.ausloesen());
  std::atomic<int> aufrufe{0};
  haken.setzen([&] { ++aufrufe; });
  bool ergebnis = false;
  std::thread faden([&] { ergebnis = haken.ausloesen(); });
  faden.join();
  EXPECT_TRUE(ergebnis);
  EXPECT_EQ(aufrufe.load(), 1);
  haken.setzen(nullptr);
  EXPECT_FALSE(haken.ausloesen());
  EXPECT_EQ(aufrufe.load(), 1);
}

}  // namespace
}  // namespace fieldreel::shell
