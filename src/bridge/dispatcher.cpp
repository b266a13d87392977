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
                       const FamilyRegistry& families, std::ostream& diagnostics, Clock clock)
    : key_(std::move(key)),
      authority_(authority),
      families_(families),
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
  if (now - mismatches_.last_line < std::chrono::seconds(1)) return;
  mismatches_.last_line = now;
  write_dropped(diagnostics_, std::exchange(mismatches_.unreported, 0));
}

RouteDecision Dispatcher::route(const InvokeRequest& request, const CallerWebview& caller) const {
  return authority_.route(request.cmd, request.url, caller, families_);
}

bool Dispatcher::answers_at_once(const RouteDecision& decision) {
  const Route* to = std::get_if<Route>(&decision);
  return to == nullptr || to->family->thread(to->command) != Thread::Task;
}

bool Dispatcher::takes_image_data(const RouteDecision& decision) {
  const Route* to = std::get_if<Route>(&decision);
  return to != nullptr && to->family->takes_image_data(to->command);
}

bool Dispatcher::command_takes_image_data(std::string_view cmd) const {
  const SplitName name = split_command(cmd);
  const CommandFamily* family = name.family_command ? families_.find(name.family) : nullptr;
  return family != nullptr && family->takes_image_data(name.command);
}

void Dispatcher::run(RouteDecision decision, InvokeRequest request, Resolver resolver,
                     const CallerWebview& caller) const {
  if (auto* refusal = std::get_if<std::string>(&decision)) {
    resolver.reject(std::move(*refusal));
    return;
  }
  Route& to = std::get<Route>(decision);
  to.family->invoke(Invocation{std::move(to.command), std::move(request), std::move(resolver),
                               caller, std::move(to.grants)});
}

}  // namespace kq::bridge
