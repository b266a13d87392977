// A call as a transport hands it to the dispatcher (Dispatcher::take): its routing read and checked
// by the transport, its payload not yet built. The transport says how to count, take in and build
// the payload and how to report a failure and an answer; the dispatcher alone decides the order.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "bridge/invocation.hpp"

namespace kq::bridge {

// What the payload is built for, once the call is authorized or refused.
struct PayloadUse {
  bool refused = false;     // refused whatever it says: built only as far as its errors need
  bool image_data = false;  // for a command that takes image data: read packed (read_json_packing)
};

class IncomingCall {
 public:
  IncomingCall() = default;
  virtual ~IncomingCall() = default;
  IncomingCall(const IncomingCall&) = delete;
  IncomingCall& operator=(const IncomingCall&) = delete;

  // Everything of the request but its body: the command, callback and error ids, the caller's
  // url, the invoke key; the headers once take_in has run.
  InvokeRequest request;

  // The name of the payload in the refusal of its size ("request body", "message").
  virtual std::string_view payload_name() const = 0;
  // The payload's size, or more than `limit` for a longer one, read without copying it. Throws
  // Failure with the failure text when it cannot be read.
  virtual std::size_t payload_bytes(std::size_t limit) = 0;
  // Takes in what the call carries besides its routing, on the thread it arrived on, once its size
  // is within the limit and before it is authorized. Throws Failure with the failure text.
  virtual void take_in() {}
  // The request's body, on the thread the dispatcher chose. Throws Failure with the failure text.
  virtual InvokeBody build_payload(PayloadUse use) = 0;

  // Reports a failure the way of the transport; the call has no answer then.
  virtual void fail(std::string_view text) = 0;
  // Delivers the call's answer; called at most once, through the call's Resolver.
  virtual void answer(InvokeResponse response) = 0;
};

}  // namespace kq::bridge
