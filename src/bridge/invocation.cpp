/*
 * Words the payload-limit refusal, serializes JSON answers and hands a resolver's first answer to
 * its sink.
 */
#include "bridge/invocation.hpp"

#include <boost/json/serialize.hpp>

namespace kq::bridge {

std::string too_large_text(std::string_view what) {
  return "the " + std::string(what) + " is larger than " + std::to_string(kMaxPayloadBytes) +
         " bytes";
}

InvokeResponse InvokeResponse::ok_value(const boost::json::value& v) {
  return ok_json(boost::json::serialize(v));
}

void Resolver::resolve(InvokeResponse response) const {
  // Copies share one flag, so the atomic exchange lets a single racing caller through.
  if (!state_ || state_->done.exchange(true)) return;
  state_->sink(std::move(response));
}

}  // namespace kq::bridge
