// Where both transports hand their requests: the invoke-key check, then command authorization and
// the command family, and the one place that decides where a call runs.
//
// A transport receives a request on the main thread, checks its key and has it authorized there.
// The payload is read where it arrived when it is small (kAnsweredAtOnceBytes) and its command is
// not a task; otherwise it is read in a task. The command then runs where its table's mark
// (Thread) says: an Any command on the thread that read the payload, a Main command on the main
// thread (posted there from a task), a Task command in a task. Nothing waits for another thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "bridge/authority.hpp"
#include "bridge/command_family.hpp"
#include "bridge/incoming_call.hpp"
#include "bridge/invocation.hpp"
#include "bridge/invoke_key.hpp"

namespace kq::bridge {

// Where the dispatcher has work done besides the calling thread. The program gives the main
// thread's queue and the task runtime; by default everything runs at once on the calling thread,
// taken as the main thread.
struct Executors {
  std::function<bool()> on_main_thread = [] { return true; };
  Post post_main = [](std::function<void()> work) { work(); };  // queues work for the main thread
  Post spawn = [](std::function<void()> task) { task(); };      // starts a task
};

class Dispatcher {
 public:
  // What the lines about mismatched keys are timed by.
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // `authority`, `families` and `diagnostics` must outlive the dispatcher; `diagnostics` receives
  // the lines about mismatched keys (standard error in the program), timed by `clock`.
  Dispatcher(InvokeKey key, const CommandAuthority& authority, const FamilyRegistry& families,
             std::ostream& diagnostics, Executors executors = {},
             Clock clock = std::chrono::steady_clock::now);
  Dispatcher(InvokeKey key, const CommandAuthority& authority, const FamilyRegistry& families);
  // Writes the count of dropped requests not reported yet, if any.
  ~Dispatcher();

  Dispatcher(const Dispatcher&) = delete;
  Dispatcher& operator=(const Dispatcher&) = delete;

  // The key check: whether `key` is the process's key; callable from any thread. A mismatch is
  // reported on the diagnostics stream, naming neither key, and the caller drops the request
  // unanswered. The first mismatch writes
  //
  //   mismatched __ORVANE_INVOKE_KEY__, the request was dropped
  //
  // and later ones are counted: a mismatch at least a second after the last line writes
  //
  //   mismatched __ORVANE_INVOKE_KEY__, <n> more requests were dropped   ("1 more request was")
  //
  // with the mismatches since that line, itself included. A page that floods the host with
  // keyless requests so writes at most a line a second. A matching key takes no lock.
  bool admits(std::string_view key) const;

  // Command authorization's decision for a request, from its name and caller alone.
  Authorization authorize(const InvokeRequest& request, const Caller& caller) const;
  // Where a decided request's command runs: a refusal is answered on any thread.
  static Thread where(const Authorization& decision);
  // Whether a decided request's payload is read with its image data packed: a route to a command
  // that takes image data.
  static bool takes_image_data(const Authorization& decision);

  // Runs a decided request where its command runs: a refusal is answered, a route runs in its
  // family, here or posted to the main thread or started as a task. Callable from the main thread
  // and from tasks.
  void run(Authorization decision, InvokeRequest request, Resolver resolver, Caller caller) const;

  // Takes in a call its transport has read as far as routing, in this order: the key (a mismatch
  // is reported as admits says and the call dropped unanswered), the payload's size (counted, not
  // copied; over kMaxPayloadBytes it fails with too_large_text), the rest of the call taken in,
  // authorization; then the payload is built (only checked for a refused call) and the call run
  // (run). A failure goes to the call's `fail` and ends it; the answer goes to its `answer`.
  //
  // The payload is built and the call run where it arrived when the payload is small
  // (kAnsweredAtOnceBytes) and its command is not a task, or when it arrived off the main thread
  // (a transport that read it in a task); otherwise in a task. Callable from the main thread and
  // from tasks.
  void take(std::shared_ptr<IncomingCall> call, Caller caller) const;
  // The first half of take, on the calling thread: the key, the size, the rest taken in and
  // authorization. Nothing when the call was dropped or failed.
  struct Admitted {
    Authorization decision;
    std::size_t payload_bytes;
  };
  std::optional<Admitted> admit(IncomingCall& call, const Caller& caller) const;
  // How the payload of a decided call is built.
  static PayloadUse payload_use(const Authorization& decision);
  // Starts a task: how a transport reads a large message's routing before it is taken in.
  void spawn(std::function<void()> task) const { executors_.spawn(std::move(task)); }

 private:
  InvokeKey key_;
  const CommandAuthority& authority_;
  const FamilyRegistry& families_;
  Executors executors_;
  // A mismatch: its line, or its count until the next line is due.
  void report_mismatch() const;

  std::ostream& diagnostics_;
  Clock clock_;
  struct Mismatches {
    std::mutex mutex;
    bool reported = false;  // the first line is written
    std::chrono::steady_clock::time_point last_line;
    std::uint64_t unreported = 0;
  };
  mutable Mismatches mismatches_;
};

}  // namespace kq::bridge
