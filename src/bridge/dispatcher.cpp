#include "bridge/dispatcher.hpp"

#include <iostream>

namespace kq::bridge {

Dispatcher::Dispatcher(InvokeKey key, const CommandAuthority& authority,
                       const FamilyRegistry& families, Spawn spawn, std::ostream& diagnostics)
    : key_(std::move(key)),
      authority_(authority),
      families_(families),
      spawn_(std::move(spawn)),
      diagnostics_(diagnostics) {}

Dispatcher::Dispatcher(InvokeKey key, const CommandAuthority& authority,
                       const FamilyRegistry& families, Spawn spawn)
    : Dispatcher(std::move(key), authority, families, std::move(spawn), std::cerr) {}

void Dispatcher::dispatch(InvokeRequest request, Resolver resolver,
                          const CallerWebview& caller) const {
  if (!key_.matches(request.invoke_key)) {
    // The line is written in one insertion so that lines of racing requests do not interleave.
    diagnostics_ << std::string_view("mismatched __ORVANE_INVOKE_KEY__, the request was dropped\n")
                 << std::flush;
    return;
  }
  auto routed = authority_.authorize(std::move(request), std::move(resolver), caller, families_);
  if (!routed) return;
  if (routed->family->answers_on_dispatching_thread(routed->call.command)) {
    routed->family->invoke(std::move(routed->call));
    return;
  }
  spawn_([family = routed->family, call = std::move(routed->call)]() mutable {
    family->invoke(std::move(call));
  });
}

}  // namespace kq::bridge
