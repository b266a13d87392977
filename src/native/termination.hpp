// What the application answers when the system asks it to terminate (on macOS the application
// delegate's applicationShouldTerminate:). Quit from the menu or the Dock goes the program's own
// way: the event loop ends, the host cleans up and the process ends with status 0, and the
// system's termination is cancelled, as the program ends by itself. When the session ends (log
// out, restart, shut down) the system must not be held up or told no: the loop ends the same
// way, the system is told to wait, and it is told to go on once the clean-up is done.
#pragma once

#include <utility>

namespace kq::native {

class Termination {
 public:
  enum class Reply { Cancel, Later };

  // The system said the session is ending (it asks every application to terminate next).
  void session_ending() { session_ending_ = true; }
  // A request to terminate: the caller ends the event loop and gives the system this answer.
  Reply requested() {
    if (session_ending_) reply_pending_ = true;
    return session_ending_ ? Reply::Later : Reply::Cancel;
  }
  // After the clean-up: whether the system waits for its answer ("go on"), once at most.
  bool take_pending_reply() { return std::exchange(reply_pending_, false); }

 private:
  bool session_ending_ = false;
  bool reply_pending_ = false;
};

}  // namespace kq::native
