#include "bridge/dispatcher.hpp"

#include <iostream>

namespace kq::bridge {

Dispatcher::Dispatcher(InvokeKey key, const CommandAuthority& authority,
                       const FamilyRegistry& families, std::ostream& diagnostics)
    : key_(std::move(key)), authority_(authority), families_(families), diagnostics_(diagnostics) {}

Dispatcher::Dispatcher(InvokeKey key, const CommandAuthority& authority,
                       const FamilyRegistry& families)
    : Dispatcher(std::move(key), authority, families, std::cerr) {}

void Dispatcher::dispatch(InvokeRequest request, Resolver resolver,
                          const CallerWebview& caller) const {
  if (!key_.matches(request.invoke_key)) {
    // The line is written in one insertion so that lines of racing requests do not interleave.
    diagnostics_ << std::string_view("mismatched __ORVANE_INVOKE_KEY__, the request was dropped\n")
                 << std::flush;
    return;
  }
  authority_.authorize_and_dispatch(std::move(request), std::move(resolver), caller, families_);
}

}  // namespace kq::bridge
