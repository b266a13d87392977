// One call of a family whose commands act on a native object that the "label" argument names (a
// window or a web view). Such commands run on the main thread (Thread::Main), which owns the
// native objects.
#pragma once

#include <boost/json/value.hpp>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/failure.hpp"
#include "bridge/command_table.hpp"
#include "commands/host.hpp"

namespace kq::commands {

using bridge::runtime_failure;

// The arguments of one call, decoded in the order its command declares them, and the native
// object of type `Target` its "label" names.
template <class Target>
class NativeCall : public bridge::CommandCall {
 public:
  struct Kind {
    std::string bridge::CallerWebview::*default_label;  // the caller's own window or web view
    std::shared_ptr<Target> (Host::*find)(const std::string&) const;
    std::string_view not_found;  // the failure when the label names nothing
  };

  NativeCall(Host& host, bridge::Invocation& invocation, const Kind& kind)
      : CommandCall(invocation), host_(host), kind_(kind) {}

  Host& host() const { return host_; }

  // Decodes "label"; absent, null or empty means the caller's own.
  const std::string& label() {
    if (!label_) {
      const bridge::Args& arguments = args();
      std::string given = arguments.optional<std::string>("label").value_or("");
      label_ = given.empty() ? caller().*kind_.default_label : std::move(given);
    }
    return *label_;
  }

  // The object the label names, after every argument has been decoded; held until the call has
  // answered.
  Target& target() {
    auto found = (host_.*kind_.find)(label());
    if (!found) throw Failure(std::string(kind_.not_found));
    target_ = std::move(found);
    return *target_;
  }

 private:
  Host& host_;
  const Kind& kind_;
  std::optional<std::string> label_;
  std::shared_ptr<Target> target_;
};

// The two common handlers of such a family: a query answers with what `read(target)` returns; an
// action runs `act(target)` and answers null.
template <class Call, class F>
typename bridge::CommandTable<Call>::Handler target_query(F read) {
  return [read](Call& call) { return boost::json::value(read(call.target())); };
}
template <class Call, class F>
typename bridge::CommandTable<Call>::Handler target_action(F act) {
  return [act](Call& call) -> boost::json::value {
    act(call.target());
    return nullptr;
  };
}

}  // namespace kq::commands
