// Where both transports hand their requests: the invoke-key check, then command authorization and
// the command family. Everything here runs on the thread that calls it: the main thread for a
// small request that answers at once, the task runtime for the others.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <mutex>
#include <string_view>

#include "bridge/authority.hpp"
#include "bridge/command_family.hpp"
#include "bridge/invocation.hpp"
#include "bridge/invoke_key.hpp"

namespace kq::bridge {

class Dispatcher {
 public:
  // What the lines about mismatched keys are timed by.
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // `authority`, `families` and `diagnostics` must outlive the dispatcher; `diagnostics` receives
  // the lines about mismatched keys (standard error in the program), timed by `clock`.
  Dispatcher(InvokeKey key, const CommandAuthority& authority, const FamilyRegistry& families,
             std::ostream& diagnostics, Clock clock = std::chrono::steady_clock::now);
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
  RouteDecision route(const InvokeRequest& request, const CallerWebview& caller) const;
  // Whether a decided request may be answered on the thread it arrived on (the main thread) when
  // its payload is small: a refusal, or a command whose work is quick there. Other commands run
  // as tasks.
  static bool answers_at_once(const RouteDecision& decision);
  // Whether a decided request's payload is read with its image data packed: a route to a command
  // that takes image data.
  static bool takes_image_data(const RouteDecision& decision);
  // The same by the command's name alone, before the call is authorized.
  bool command_takes_image_data(std::string_view cmd) const;
  // Runs a decided request: a refusal answers it, a route runs it in its family.
  void run(RouteDecision decision, InvokeRequest request, Resolver resolver,
           const CallerWebview& caller) const;

 private:
  InvokeKey key_;
  const CommandAuthority& authority_;
  const FamilyRegistry& families_;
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
