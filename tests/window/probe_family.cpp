// The "probe" family of the test build: commands that make results of a given size, bytes and
// channel messages, so scenarios can reach every size rule of the bridge.
#include "probe_family.hpp"

#include <boost/json.hpp>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "bridge/arguments.hpp"
#include "bridge/dispatcher.hpp"

namespace kq::probe {

namespace {

// JSON text of exactly `size` bytes (at least 4): an array of digits with no blanks, or a string
// of "x".
std::string json_of_size(std::size_t size, bool array) {
  if (size < 4) size = 4;
  if (!array) return "\"" + std::string(size - 2, 'x') + "\"";
  // "[1,1,...,1]" has an odd length; "[10,1,...,1]" an even one.
  std::string out = size % 2 == 1 ? "[1" : "[10";
  while (out.size() + 1 < size) out += ",1";
  return out + "]";
}

bridge::Bytes bytes_of_size(std::size_t size) {
  bridge::Bytes out(size);
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<std::uint8_t>(i % 251);
  return out;
}

std::mutex held_mutex;
std::vector<std::function<void()>> held_calls;

}  // namespace

void release_held_calls() {
  std::vector<std::function<void()>> calls;
  {
    const std::lock_guard lock(held_mutex);
    calls.swap(held_calls);
  }
  for (auto& call : calls) call();
}

// Sets the caller's window title with "plugin:window|set_title", dispatched from this task while
// the main thread is held until the dispatch has returned (at most 5 s). A dispatch that waited
// for the main thread would return only once the hold gave up. Answers whether the dispatch
// returned while the main thread was held, whether set_title answered on the main thread, and its
// answer.
void ProbeFamily::main_from_task(bridge::Invocation call) {
  const std::string title = bridge::Args(call).required<std::string>("title");
  auto release = std::make_shared<std::promise<void>>();
  auto held = std::make_shared<std::atomic<bool>>(false);
  auto released_in_time = std::make_shared<std::atomic<bool>>(false);
  app_.host().platform().post([wait = release->get_future().share(), held, released_in_time] {
    *held = true;
    *released_in_time = wait.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  });
  while (!*held) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  bridge::InvokeRequest request;
  request.cmd = "plugin:window|set_title";
  request.url = call.request.url;
  request.body = boost::json::value{{"value", title}};
  native::Platform& platform = app_.host().platform();
  const bridge::Dispatcher& dispatcher = app_.dispatcher();
  bridge::Authorization authorization = dispatcher.authorize(request, call.caller);
  dispatcher.run(
      std::move(authorization), std::move(request),
      bridge::Resolver([&platform, resolver = call.resolver,
                        released_in_time](bridge::InvokeResponse answer) {
        boost::json::object out;
        out["dispatchReturnedWhileMainWasHeld"] = released_in_time->load();
        out["answeredOnMain"] = platform.is_main_thread();
        out["answer"] =
            answer.is_error()
                ? std::get<bridge::InvokeResponse::Error>(answer.result).value
                : boost::json::parse(std::get<bridge::InvokeResponse::Json>(answer.result).text);
        resolver.resolve(bridge::InvokeResponse::ok_value(out));
      }),
      call.caller);
  release->set_value();
}

bool ProbeFamily::has_command(std::string_view command) const {
  return command == "json" || command == "bytes" || command == "channel" || command == "echo" ||
         command == "main_from_task" || command == "held";
}

void ProbeFamily::invoke(bridge::Invocation call) {
  try {
    bridge::Args args(call);
    if (call.command == "json") {
      const auto size = args.required<std::uint64_t>("size");
      const bool array = args.optional<bool>("array").value_or(true);
      call.resolver.resolve(bridge::InvokeResponse::ok_json(json_of_size(size, array)));
    } else if (call.command == "bytes") {
      call.resolver.resolve(
          bridge::InvokeResponse::ok_bytes(bytes_of_size(args.required<std::uint64_t>("size"))));
    } else if (call.command == "echo") {
      const auto* body = std::get_if<boost::json::value>(&call.request.body);
      if (body == nullptr) {
        const auto& bytes = std::get<bridge::Bytes>(call.request.body);
        call.resolver.resolve(bridge::InvokeResponse::ok_bytes(bytes));
      } else {
        call.resolver.resolve(bridge::InvokeResponse::ok_value(*body));
      }
    } else if (call.command == "main_from_task") {
      main_from_task(std::move(call));
    } else if (call.command == "held") {
      // Held until release_held_calls: then JSON messages of `sizes` on the optional channel
      // `onMessage`, the channel let go, and an answer of `size` (an array, or a string).
      std::string answer = json_of_size(args.required<std::uint64_t>("size"),
                                        args.optional<bool>("array").value_or(true));
      std::optional<commands::Channel> channel;
      std::vector<std::uint64_t> sizes;
      if (const auto id = args.optional<commands::ChannelId>("onMessage")) {
        channel.emplace(id->callback, app_.host().find(call.caller.webview_label),
                        app_.host().channel_data(),
                        bridge::caller_document(call.caller, call.request.url));
        sizes = args.required<std::vector<std::uint64_t>>("sizes");
      }
      const std::lock_guard lock(held_mutex);
      held_calls.push_back([resolver = call.resolver, answer = std::move(answer),
                            channel = std::move(channel), sizes = std::move(sizes)]() mutable {
        for (std::uint64_t size : sizes)
          channel->send(bridge::InvokeResponse::Json{json_of_size(size, true)});
        channel.reset();
        resolver.resolve(bridge::InvokeResponse::ok_json(std::move(answer)));
      });
    } else {
      // Sends one message per size on the channel, JSON or bytes, then lets the channel go.
      const auto channel_id = args.required<commands::ChannelId>("onMessage");
      const auto sizes = args.required<std::vector<std::uint64_t>>("sizes");
      const bool bytes = args.optional<bool>("bytes").value_or(false);
      commands::Channel channel(channel_id.callback, app_.host().find(call.caller.webview_label),
                                app_.host().channel_data(),
                                bridge::caller_document(call.caller, call.request.url));
      for (std::uint64_t size : sizes) {
        if (bytes)
          channel.send(bytes_of_size(size));
        else
          channel.send(bridge::InvokeResponse::Json{json_of_size(size, true)});
      }
      call.resolver.resolve(bridge::InvokeResponse::ok_json("null"));
    }
  } catch (const bridge::ArgError& e) {
    call.resolver.reject(e.what());
  }
}

}  // namespace kq::probe
