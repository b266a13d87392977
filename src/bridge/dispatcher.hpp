// Where both transports hand their requests: the invoke-key check, then command authorization and
// the command family. Everything here runs on the thread that calls it: the main thread for a
// small request that answers at once, the task runtime for the others.
#pragma once

#include <iosfwd>
#include <string_view>

#include "bridge/authority.hpp"
#include "bridge/command_family.hpp"
#include "bridge/invocation.hpp"
#include "bridge/invoke_key.hpp"

namespace kq::bridge {

class Dispatcher {
 public:
  // `authority` and `families` must outlive the dispatcher; `diagnostics` receives the line about
  // a mismatched key (standard error in the program).
  Dispatcher(InvokeKey key, const CommandAuthority& authority, const FamilyRegistry& families,
             std::ostream& diagnostics);
  Dispatcher(InvokeKey key, const CommandAuthority& authority, const FamilyRegistry& families);

  // The key check: whether `key` is the process's key. A mismatch writes one line to the
  // diagnostics stream, naming neither key; the caller then drops the request unanswered.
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
  std::ostream& diagnostics_;
};

}  // namespace kq::bridge
