#include "bridge/invocation.hpp"

#include <boost/json/serialize.hpp>

#include <algorithm>

namespace kq::bridge {

std::string too_large_text(std::string_view what) {
  return "the " + std::string(what) + " is larger than " + std::to_string(kMaxPayloadBytes) +
         " bytes";
}

bool iequals_ascii(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

void Headers::set(std::string_view name, std::string value) {
  std::erase_if(items_, [&](const auto& item) { return iequals_ascii(item.first, name); });
  items_.emplace_back(std::string(name), std::move(value));
}

const std::string* Headers::find(std::string_view name) const {
  for (const auto& [n, v] : items_) {
    if (iequals_ascii(n, name)) return &v;
  }
  return nullptr;
}

InvokeResponse InvokeResponse::ok_value(const boost::json::value& v) {
  return ok_json(boost::json::serialize(v));
}

void Resolver::resolve(InvokeResponse response) const {
  if (!state_ || state_->done.exchange(true)) return;
  state_->sink(std::move(response));
}

}  // namespace kq::bridge
