/*
 * Checks a request's invoke key, has its command authorized and runs it on the thread its command
 * is marked for. A transport calls admits first, then route, then either run with a finished
 * request or read_and_run with a function that builds one. A refusal travels in the same
 * RouteDecision as a route, and run turns it into a rejection. The mismatch counters change behind
 * const methods, so their mutex guards them.
 */
#include "bridge/dispatcher.hpp"

#include <iostream>
#include <string>
#include <utility>

namespace kq::bridge {
namespace {

// The line that sums up `count` further requests dropped for a mismatched key.
void write_dropped(std::ostream& out, std::uint64_t count) {
  std::string line = "mismatched __ORVANE_INVOKE_KEY__, " + std::to_string(count);
  line += count == 1 ? " more request was dropped\n" : " more requests were dropped\n";
  out << line << std::flush;
}

}  // namespace

Dispatcher::Dispatcher(InvokeKey key, const CommandAuthority& authority,
                       const FamilyRegistry& families, std::ostream& diagnostics,
                       Executors executors, Clock clock)
    : key_(std::move(key)),
      authority_(authority),
      families_(families),
      executors_(std::move(executors)),
      diagnostics_(diagnostics),
      clock_(std::move(clock)) {}

Dispatcher::Dispatcher(InvokeKey key, const CommandAuthority& authority,
                       const FamilyRegistry& families)
    : Dispatcher(std::move(key), authority, families, std::cerr) {}

Dispatcher::~Dispatcher() {
  std::lock_guard lock(mismatches_.mutex);
  if (mismatches_.unreported != 0) write_dropped(diagnostics_, mismatches_.unreported);
}

bool Dispatcher::admits(std::string_view key) const {
  if (key_.matches(key)) return true;
  report_mismatch();
  return false;
}

void Dispatcher::report_mismatch() const {
  // The clock is read before the lock is taken, so a thread that had to wait may hold a time
  // earlier than last_line. The difference is then negative and the mismatch is just counted.
  const auto now = clock_();
  std::lock_guard lock(mismatches_.mutex);
  if (!mismatches_.reported) {
    mismatches_.reported = true;
    mismatches_.last_line = now;
    diagnostics_ << std::string_view("mismatched __ORVANE_INVOKE_KEY__, the request was dropped\n")
                 << std::flush;
    return;
  }
  ++mismatches_.unreported;
  // With the first line written at 0 s and further mismatches at 0.2, 0.5 and 1.1 s, the first two
  // return here and the third writes "3 more requests were dropped".
  if (now - mismatches_.last_line < std::chrono::seconds(1)) return;
  mismatches_.last_line = now;
  write_dropped(diagnostics_, std::exchange(mismatches_.unreported, 0));
}

RouteDecision Dispatcher::route(const InvokeRequest& request, const CallerWebview& caller) const {
  return authority_.route(request.cmd, request.url, caller, families_);
}

Thread Dispatcher::where(const RouteDecision& decision) {
  const Route* to = std::get_if<Route>(&decision);
  return to == nullptr ? Thread::Any : to->family->thread(to->command);
}

bool Dispatcher::takes_image_data(const RouteDecision& decision) {
  const Route* to = std::get_if<Route>(&decision);
  return to != nullptr && to->family->takes_image_data(to->command);
}

void Dispatcher::run(RouteDecision decision, InvokeRequest request, Resolver resolver,
                     CallerWebview caller) const {
  if (auto* refusal = std::get_if<std::string>(&decision)) {
    resolver.reject(std::move(*refusal));
    return;
  }
  // Must come before to.command is moved into the call below, because where looks the command up
  // by it.
  const Thread thread = where(decision);
  Route& to = std::get<Route>(decision);
  Invocation call{std::move(to.command), std::move(request), std::move(resolver), std::move(caller),
                  std::move(to.grants)};
  const bool on_main = executors_.on_main_thread();
  // The family lives as long as the dispatcher, which outlives the task runtime and the loop.
  CommandFamily* family = to.family;
  auto invoke = [family, call = std::move(call)]() mutable { family->invoke(std::move(call)); };
  if (thread == Thread::Main && !on_main) return executors_.post_main(std::move(invoke));
  // Off the main thread the caller is already in a task, so a Task command runs in place.
  if (thread == Thread::Task && on_main) return executors_.spawn(std::move(invoke));
  invoke();
}

void Dispatcher::read_and_run(RouteDecision decision, std::size_t payload_bytes, Reader read,
                              Resolver resolver, CallerWebview caller) const {
  const bool here = payload_bytes <= kAnsweredAtOnceBytes && where(decision) != Thread::Task;
  // The closure holds a plain pointer to the dispatcher, which must therefore outlive a task
  // started with it. For a Main command with a large payload the reading happens in the task, and
  // run then posts the command to the main thread.
  auto go = [this, decision = std::move(decision), read = std::move(read),
             resolver = std::move(resolver), caller = std::move(caller)]() mutable {
    std::optional<InvokeRequest> request = read(decision);
    if (request)
      run(std::move(decision), std::move(*request), std::move(resolver), std::move(caller));
  };
  if (here) return go();
  executors_.spawn(std::move(go));
}

}  // namespace kq::bridge
