#include "native/termination.hpp"

#include <gtest/gtest.h>

namespace kq::native {
namespace {

using Answer = Termination::Answer;
using Request = Termination::Request;

// Quit from the menu: the program ends by itself and nothing is owed to the system afterwards,
// however often it is chosen.
TEST(Termination, QuitItemEndsTheProgramItsOwnWay) {
  Termination termination;
  EXPECT_EQ(termination.requested(Request::QuitItem), Answer::EndLoop);
  EXPECT_EQ(termination.requested(Request::QuitItem), Answer::EndLoop);
  EXPECT_FALSE(termination.take_held_reply());
}

// Log out, restart, shut down, the Dock's Quit: the system waits for the clean-up and is then
// told to go on, exactly once; a second quit event meanwhile is answered at once.
TEST(Termination, QuitEventWaitsForTheCleanUpAndIsAnsweredOnce) {
  Termination termination;
  EXPECT_EQ(termination.requested(Request::QuitEvent), Answer::EndLoopHoldingReply);
  EXPECT_EQ(termination.requested(Request::QuitEvent), Answer::ReplyNow);
  EXPECT_TRUE(termination.take_held_reply());
  EXPECT_FALSE(termination.take_held_reply());
}

// The Quit item chosen first, then the session ends before the loop has: the event still waits
// for the clean-up, which has not run yet.
TEST(Termination, QuitEventAfterTheQuitItemStillWaits) {
  Termination termination;
  EXPECT_EQ(termination.requested(Request::QuitItem), Answer::EndLoop);
  EXPECT_EQ(termination.requested(Request::QuitEvent), Answer::EndLoopHoldingReply);
  EXPECT_EQ(termination.requested(Request::QuitItem), Answer::EndLoop);
  EXPECT_TRUE(termination.take_held_reply());
}

// Nothing asked, nothing owed.
TEST(Termination, NoRequestOwesNoAnswer) {
  Termination termination;
  EXPECT_FALSE(termination.take_held_reply());
}

}  // namespace
}  // namespace kq::native
