/*
 * Carries a request from its key check to the thread its command runs on. take has admit check
 * key, size and authorization on the calling thread, then builds the payload and calls run, at
 * once or in a spawned task; run answers a refusal or passes the call to its family. The decision,
 * request and resolver are moved along this path, so what is needed from them is read before the
 * move. The mismatch record is the only dispatcher state these calls change, and its mutex guards
 * it.
 */
#include "bridge/dispatcher.hpp"

#include "base/failure.hpp"

#include <iostream>
#include <memory>
#include <optional>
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
  // Read before the lock, so a thread can enter with a time earlier than last_line; the negative
  // difference is under a second and the mismatch is just counted.
  const auto now = clock_();
  std::lock_guard lock(mismatches_.mutex);
  if (!mismatches_.reported) {
    mismatches_.reported = true;
    mismatches_.last_line = now;
    diagnostics_ << std::string_view("mismatched __ORVANE_INVOKE_KEY__, the request was dropped\n")
                 << std::flush;
    return;
  }
  // Counted before the time check, so the line includes this mismatch. With a line at 0 s and
  // mismatches at 0.2, 0.7 and 1.1 s, the third writes "3 more requests were dropped" and the
  // count restarts at 0.
  ++mismatches_.unreported;
  if (now - mismatches_.last_line < std::chrono::seconds(1)) return;
  mismatches_.last_line = now;
  write_dropped(diagnostics_, std::exchange(mismatches_.unreported, 0));
}

Authorization Dispatcher::authorize(const InvokeRequest& request, const Caller& caller) const {
  return authority_.authorize(request.cmd, request.url, caller, families_);
}

Thread Dispatcher::where(const Authorization& decision) {
  const Route* to = std::get_if<Route>(&decision);
  return to == nullptr ? Thread::Any : to->family->thread(to->command);
}

bool Dispatcher::takes_image_data(const Authorization& decision) {
  const Route* to = std::get_if<Route>(&decision);
  return to != nullptr && to->family->takes_image_data(to->command);
}

void Dispatcher::run(Authorization decision, InvokeRequest request, Resolver resolver,
                     Caller caller) const {
  if (auto* refusal = std::get_if<Refused>(&decision)) {
    resolver.reject(std::move(refusal->text));
    return;
  }
  // Must come before the command is moved into the Invocation, since where looks the thread up by
  // that name.
  const Thread thread = where(decision);
  Route& to = std::get<Route>(decision);
  Invocation call{std::move(to.command), std::move(request), std::move(resolver), std::move(caller),
                  std::move(to.grants)};
  const bool on_main = executors_.on_main_thread();
  // The family lives as long as the dispatcher, which outlives the task runtime and the loop.
  CommandFamily* family = to.family;
  auto invoke = [family, call = std::move(call)]() mutable { family->invoke(std::move(call)); };
  // Any runs right here, as does a Main command already on the main thread or a Task command
  // already off it, which starts no second task.
  if (thread == Thread::Main && !on_main) return executors_.post_main(std::move(invoke));
  if (thread == Thread::Task && on_main) return executors_.spawn(std::move(invoke));
  invoke();
}

PayloadUse Dispatcher::payload_use(const Authorization& decision) {
  return {std::holds_alternative<Refused>(decision), takes_image_data(decision)};
}

std::optional<Dispatcher::Admitted> Dispatcher::admit(IncomingCall& call,
                                                      const Caller& caller) const {
  if (!admits(call.request.invoke_key)) return std::nullopt;
  std::size_t bytes = 0;
  try {
    bytes = call.payload_bytes(kMaxPayloadBytes);
    // The count can stop just past the limit, so it shows that the payload is too large, not its
    // full size.
    if (bytes > kMaxPayloadBytes) throw Failure(too_large_text(call.payload_name()));
    call.take_in();
  } catch (const Failure& failure) {
    call.fail(failure.what());
    return std::nullopt;
  }
  return Admitted{authorize(call.request, caller), bytes};
}

void Dispatcher::take(std::shared_ptr<IncomingCall> call, Caller caller) const {
  std::optional<Admitted> admitted = admit(*call, caller);
  if (!admitted) return;
  // Decided before the decision is moved into go. A refusal counts as Any, so on the main thread
  // only its payload size matters.
  const bool here = (admitted->payload_bytes <= kAnsweredAtOnceBytes &&
                     where(admitted->decision) != Thread::Task) ||
                    !executors_.on_main_thread();
  auto go = [this, decision = std::move(admitted->decision), call = std::move(call),
             caller = std::move(caller)]() mutable {
    try {
      // Built for a refused call too, so a payload error is reported ahead of the refusal. The
      // call is still held here, so fail can be reached.
      call->request.body = call->build_payload(payload_use(decision));
    } catch (const Failure& failure) {
      return call->fail(failure.what());
    }
    // The resolver keeps the call, whose request is moved once, into run.
    IncomingCall& taken = *call;
    // The resolver's callback now owns the call, which keeps `taken` valid after `call` has been
    // moved from.
    Resolver resolver(
        [call = std::move(call)](InvokeResponse answer) { call->answer(std::move(answer)); });
    run(std::move(decision), std::move(taken.request), std::move(resolver), std::move(caller));
  };
  if (here) return go();
  executors_.spawn(std::move(go));
}

}  // namespace kq::bridge
