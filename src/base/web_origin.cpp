#include "base/web_origin.hpp"

#include <boost/url/parse.hpp>

#include "base/url_scheme.hpp"

namespace kq {
namespace {

void append_lower(std::string& out, std::string_view text) {
  for (const char c : text) out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

std::string web_origin(std::string_view url) {
  const auto parsed = boost::urls::parse_uri(url);
  if (!parsed || !parsed->has_authority() || parsed->encoded_host().empty()) return "null";
  std::string origin;
  append_lower(origin, parsed->scheme());
  // A file: URL's origin is opaque even with a host, as web views have it.
  if (origin == "file") return "null";
  const std::string scheme = origin;
  origin += "://";
  append_lower(origin, parsed->encoded_host());
  if (parsed->has_port() && !parsed->port().empty()) {
    const std::string port = std::to_string(parsed->port_number());
    if (port != default_port(scheme)) origin.append(":").append(port);
  }
  return origin;
}

}  // namespace kq
