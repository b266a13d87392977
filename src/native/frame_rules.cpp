#include "native/frame_rules.hpp"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>

#include <cstdint>
#include <cstdio>

namespace kq::native {

std::string rule_pattern_literal(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (std::string_view(".*+?^$()[]{}|\\").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

std::string foreign_frame_rules(const std::vector<std::string>& schemes,
                                const std::vector<std::string>& own_origins) {
  boost::json::array rules;
  // The rules' expressions have no alternation: a rule per scheme.
  for (const std::string& scheme : schemes) {
    rules.push_back(boost::json::object{{"trigger",
                                         {{"url-filter", "^" + rule_pattern_literal(scheme) + ":"},
                                          {"load-context", boost::json::array{"child-frame"}}}},
                                        {"action", {{"type", "block"}}}});
  }
  boost::json::array own;
  for (const std::string& origin : own_origins)
    own.push_back(boost::json::string("^" + rule_pattern_literal(origin) + "/"));
  if (!rules.empty() && !own.empty()) {
    rules.push_back(
        boost::json::object{{"trigger", {{"url-filter", ".*"}, {"if-frame-url", std::move(own)}}},
                            {"action", {{"type", "ignore-previous-rules"}}}});
  }
  return boost::json::serialize(rules);
}

std::string rule_list_identifier(std::string_view stem, std::string_view rules) {
  // FNV-1a, 64 bits: only to tell lists apart.
  std::uint64_t hash = 14695981039346656037ULL;
  for (const char c : rules) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ULL;
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  return std::string(stem) + "-" + hex;
}

}  // namespace kq::native
