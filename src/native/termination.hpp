// What the application answers when it is asked to terminate. Whatever asks, the program goes its
// own way: the event loop ends, the host cleans up and the process ends with status 0.
//
// On macOS the request comes two ways. The Quit item (Cmd+Q) calls the application's terminate
// action, whose answer (applicationShouldTerminate:) is to cancel, as the program ends by itself.
// The system's quit event (the Dock's Quit, log out, restart, shut down, a script) comes as an
// Apple event: its reply is held until the clean-up is done and then sent, so that the system
// waits for the program and is never told no. It is not answered through the terminate action:
// a delayed answer there ("terminate later") runs the loop modally until the reply, so the loop
// never ends and the clean-up that would send the reply never runs.
#pragma once

#include <utility>

namespace kq::native {

class Termination {
 public:
  enum class Request {
    QuitItem,   // the application's own terminate action
    QuitEvent,  // the system's quit event
  };
  enum class Answer {
    EndLoop,              // end the event loop; nothing is owed to the system
    EndLoopHoldingReply,  // end the event loop; the event's reply waits for the clean-up
    ReplyNow,             // already ending: a further quit event is answered at once
  };

  Answer requested(Request request) {
    if (request == Request::QuitItem) return Answer::EndLoop;
    return std::exchange(holding_, true) ? Answer::ReplyNow : Answer::EndLoopHoldingReply;
  }
  // After the clean-up: whether a held reply goes out now; once at most.
  bool take_held_reply() { return std::exchange(holding_, false); }

 private:
  bool holding_ = false;
};

}  // namespace kq::native
