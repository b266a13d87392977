// Where both transports hand their requests: the invoke-key check, then command authorization.
#pragma once

#include <functional>
#include <iosfwd>

#include "bridge/authority.hpp"
#include "bridge/command_family.hpp"
#include "bridge/invocation.hpp"
#include "bridge/invoke_key.hpp"

namespace kq::bridge {

// Hands a task to the task runtime.
using Spawn = std::function<void(std::function<void()>)>;

class Dispatcher {
 public:
  // `authority` and `families` must outlive the dispatcher; `diagnostics` receives the line about
  // a mismatched key (standard error in the program). Commands that do not answer on the
  // dispatching thread are handed to `spawn`.
  Dispatcher(InvokeKey key, const CommandAuthority& authority, const FamilyRegistry& families,
             Spawn spawn, std::ostream& diagnostics);
  Dispatcher(InvokeKey key, const CommandAuthority& authority, const FamilyRegistry& families,
             Spawn spawn);

  // A request whose invoke key is not the process's key is dropped: one line on the diagnostics
  // stream, naming neither key, and no answer at all. Any other request goes to command
  // authorization with its resolver, which delivers at most one answer. Refusals and quick
  // queries are answered before this returns; other commands run as spawned tasks.
  void dispatch(InvokeRequest request, Resolver resolver, const CallerWebview& caller) const;

 private:
  InvokeKey key_;
  const CommandAuthority& authority_;
  const FamilyRegistry& families_;
  Spawn spawn_;
  std::ostream& diagnostics_;
};

}  // namespace kq::bridge
