// What travels through the page bridge: an invocation request, its answer and the one-shot
// resolver that delivers the answer on the transport the request came from.
#pragma once

#include <boost/json/value.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/http.hpp"
#include "base/payload_limits.hpp"

namespace kq::bridge {

using kq::Bytes;
// Request headers in arrival order. Names compare without regard to ASCII case.
using Headers = http::Headers;

// "the <what> is larger than 33554432 bytes": the refusal of a payload over the limit.
std::string too_large_text(std::string_view what);

// The full name of the one command pages call to fetch a channel message stored for them; the
// access check lets it through from any page.
inline constexpr std::string_view kChannelFetchCommand = "plugin:__ORVANE_CHANNEL__|fetch";

// Hands work to another thread: the main thread's queue, or the task runtime.
using Post = std::function<void(std::function<void()>)>;

// The payload of a request: JSON, or bytes handed over untouched.
using InvokeBody = std::variant<boost::json::value, Bytes>;

struct InvokeRequest {
  std::string cmd;
  std::uint32_t callback = 0;
  std::uint32_t error = 0;
  std::string url;  // the caller's location
  InvokeBody body;
  Headers headers;
  std::string invoke_key;
};

// The answer to one request: success with JSON text or bytes, or an error value.
struct InvokeResponse {
  struct Json {
    std::string text;
  };
  struct Error {
    boost::json::value value;
  };
  std::variant<Json, Bytes, Error> result;

  static InvokeResponse ok_json(std::string text) { return {Json{std::move(text)}}; }
  static InvokeResponse ok_value(const boost::json::value& v);
  static InvokeResponse ok_bytes(Bytes b) { return {std::move(b)}; }
  static InvokeResponse error(std::string message) { return {Error{boost::json::string(message)}}; }
  static InvokeResponse error_value(boost::json::value v) { return {Error{std::move(v)}}; }

  bool is_error() const { return std::holds_alternative<Error>(result); }
};

// Delivers at most one answer; later answers and copies after the first answer are dropped.
class Resolver {
 public:
  using Sink = std::function<void(InvokeResponse)>;
  Resolver() = default;
  explicit Resolver(Sink sink) : state_(std::make_shared<State>(std::move(sink))) {}

  void resolve(InvokeResponse response) const;
  void reject(std::string message) const { resolve(InvokeResponse::error(std::move(message))); }
  // True once an answer is delivered, and for a resolver with no sink.
  bool delivered() const { return !state_ || state_->done.load(); }

 private:
  struct State {
    explicit State(Sink s) : sink(std::move(s)) {}
    std::atomic<bool> done{false};
    Sink sink;
  };
  std::shared_ptr<State> state_;
};

}  // namespace kq::bridge
