#include "native/termination.hpp"

#include <gtest/gtest.h>

namespace kq::native {
namespace {

// Quit from the menu or the Dock: the program ends by itself, the system's request is cancelled
// and nothing is owed to the system afterwards.
TEST(Termination, QuitIsCancelledAndEndsTheProgramItsOwnWay) {
  Termination termination;
  EXPECT_EQ(termination.requested(), Termination::Reply::Cancel);
  EXPECT_EQ(termination.requested(), Termination::Reply::Cancel);
  EXPECT_FALSE(termination.take_pending_reply());
}

// Log out, restart, shut down: the system waits for the clean-up and is then told to go on,
// exactly once.
TEST(Termination, AnEndingSessionWaitsForTheCleanUpAndIsToldOnce) {
  Termination termination;
  termination.session_ending();
  EXPECT_EQ(termination.requested(), Termination::Reply::Later);
  EXPECT_TRUE(termination.take_pending_reply());
  EXPECT_FALSE(termination.take_pending_reply());
}

// The notice alone owes nothing: the system may never ask (the log out was cancelled elsewhere).
TEST(Termination, TheNoticeAloneOwesNoAnswer) {
  Termination termination;
  termination.session_ending();
  EXPECT_FALSE(termination.take_pending_reply());
}

}  // namespace
}  // namespace kq::native
