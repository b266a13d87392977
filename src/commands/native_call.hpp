// One call of a family whose commands act on a native object that the "label" argument names (a
// window or a web view), and how such work reaches the main thread.
#pragma once

#include <boost/json/value.hpp>

#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "base/failure.hpp"
#include "bridge/command_table.hpp"
#include "commands/host.hpp"

namespace kq::commands {

using bridge::runtime_failure;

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

  // The object the label names, after every argument has been decoded.
  std::shared_ptr<Target> target() {
    auto found = (host_.*kind_.find)(label());
    if (!found) throw Failure(std::string(kind_.not_found));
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
    const bridge::Resolver resolver = answer_later();
    run(work, &resolver);
    return nullptr;
  }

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
  const Kind& kind_;
  std::optional<std::string> label_;
};

}  // namespace kq::commands
