#include "bridge/dispatcher.hpp"

#include <iostream>

namespace kq::bridge {

Dispatcher::Dispatcher(InvokeKey key, const CommandAuthority& authority,
                       const FamilyRegistry& families, std::ostream& diagnostics)
    : key_(std::move(key)), authority_(authority), families_(families), diagnostics_(diagnostics) {}

Dispatcher::Dispatcher(InvokeKey key, const CommandAuthority& authority,
                       const FamilyRegistry& families)
    : Dispatcher(std::move(key), authority, families, std::cerr) {}

bool Dispatcher::admits(std::string_view key) const {
  if (key_.matches(key)) return true;
  // The line is written in one insertion so that lines of racing requests do not interleave.
  diagnostics_ << std::string_view("mismatched __ORVANE_INVOKE_KEY__, the request was dropped\n")
               << std::flush;
  return false;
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
