// One call of a family whose commands act on a native object that the "label" argument names (a
// window or a web view), and how such work reaches the main thread.
#pragma once

#include <boost/json/value.hpp>

#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "bridge/arguments.hpp"
#include "bridge/command_family.hpp"
#include "commands/host.hpp"

namespace kq::commands {

// A failure delivered to the page as its message, unchanged.
class CommandFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A failure of the window layer: "runtime error: <text>".
[[nodiscard]] inline CommandFailure runtime_failure(std::string_view text) {
  return CommandFailure("runtime error: " + std::string(text));
}

// Runs `work` on the thread that owns the windows and waits for its answer. A task destroyed
// without running (a broken promise) ends in a runtime failure.
template <class F>
auto on_main_thread(native::Platform& platform, F&& work) {
  try {
    return platform.run_on_main(std::forward<F>(work));
  } catch (const std::future_error&) {
    throw runtime_failure("the event loop has been closed");
  }
}

// The arguments of one call, decoded in the order its command declares them, and the native
// object of type `Target` its "label" names.
template <class Target>
class NativeCall {
 public:
  struct Kind {
    std::string bridge::CallerWebview::*default_label;  // the caller's own window or web view
    std::shared_ptr<Target> (Host::*find)(const std::string&) const;
    std::string_view not_found;  // the failure when the label names nothing
  };

  NativeCall(Host& host, const bridge::Invocation& invocation, const Kind& kind)
      : host_(host), invocation_(invocation), args_(invocation), kind_(kind) {}

  Host& host() const { return host_; }
  const bridge::Args& args() const { return args_; }
  std::string_view command() const { return invocation_.command; }

  // Decodes "label"; absent, null or empty means the caller's own.
  const std::string& label() {
    if (!label_) {
      std::string given = args_.optional<std::string>("label").value_or("");
      label_ = given.empty() ? invocation_.caller.*kind_.default_label : std::move(given);
    }
    return *label_;
  }

  // The object the label names, after every argument has been decoded.
  std::shared_ptr<Target> target() {
    auto found = (host_.*kind_.find)(label());
    if (!found) throw CommandFailure(std::string(kind_.not_found));
    return found;
  }

  // Runs `work(target)` on the main thread and returns its answer (null when it returns nothing).
  template <class F>
  boost::json::value with_target(F work) {
    return run(work, nullptr);
  }

  // The same for work whose result is the whole answer: it is given on the main thread as soon as
  // the work is done, without waiting for this thread to wake again.
  template <class F>
  boost::json::value answer_with_target(F work) {
    run(work, &invocation_.resolver);
    answered_ = true;
    return nullptr;
  }
  // Whether the call has been answered already.
  bool answered() const { return answered_; }

 private:
  template <class F>
  boost::json::value run(F& work, const bridge::Resolver* answer) {
    // The reference is dropped on the main thread too: after work that destroys the object it is
    // the last one, and native objects may only be released on the thread that owns them.
    auto target_ref = target();
    return on_main_thread(host_.platform(), [&]() -> boost::json::value {
      auto own = std::exchange(target_ref, nullptr);
      boost::json::value result;
      if constexpr (!std::is_void_v<std::invoke_result_t<F&, Target&>>) {
        result = boost::json::value(work(*own));
      } else {
        work(*own);
      }
      own.reset();
      if (answer) answer->resolve(bridge::InvokeResponse::ok_value(result));
      return result;
    });
  }

  Host& host_;
  const bridge::Invocation& invocation_;
  bridge::Args args_;
  const Kind& kind_;
  std::optional<std::string> label_;
  bool answered_ = false;
};

// Runs the handler that `table` has for the call's command with a `CallT` made from the call, and
// answers with its result, unless the handler has answered already, or with its failure: argument
// errors and command failures as they are, anything else as a runtime error.
template <class CallT, class Table>
void run_native_command(Host& host, const Table& table, bridge::Invocation invocation) {
  const auto handler = table.find(invocation.command);
  if (handler == table.end()) {
    invocation.resolver.reject("Command " + invocation.command + " not found");
    return;
  }
  try {
    CallT call(host, invocation);
    boost::json::value answer = handler->second(call);
    if (!call.answered())
      invocation.resolver.resolve(bridge::InvokeResponse::ok_value(std::move(answer)));
  } catch (const bridge::ArgError& e) {
    invocation.resolver.reject(e.what());
  } catch (const CommandFailure& e) {
    invocation.resolver.reject(e.what());
  } catch (const std::exception& e) {
    invocation.resolver.reject(std::string("runtime error: ") + e.what());
  }
}

}  // namespace kq::commands
