#include "bridge/page_document.hpp"

#include <boost/url/parse.hpp>

#include "base/url_scheme.hpp"
#include "bridge/arguments.hpp"

namespace kq::bridge {

std::string page_origin(std::string_view url) {
  const auto parsed = boost::urls::parse_uri(url);
  if (!parsed || parsed->encoded_host().empty()) return {};
  std::string scheme(parsed->scheme());
  std::string host(parsed->encoded_host());
  const auto lower = [](std::string& text) {
    for (char& c : text) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  };
  lower(scheme);
  if (is_special_scheme(scheme)) lower(host);
  std::string origin = scheme + "://" + host;
  if (!parsed->port().empty()) {
    const std::string port = std::to_string(parsed->port_number());
    if (port != default_port(scheme)) origin += ":" + port;
  }
  return origin;
}

const std::string& cached_page_origin(std::string_view url) {
  thread_local std::string last_url;
  thread_local std::string last_origin;
  thread_local bool known = false;
  if (!known || url != last_url) {
    last_origin = page_origin(url);
    last_url.assign(url);
    known = true;
  }
  return last_origin;
}

std::string document_guarded(std::string_view origin, std::string_view script) {
  const std::string literal = json_string_literal(origin);
  std::string out;
  out.reserve(kDocumentOriginExpression.size() + literal.size() + script.size() + 16);
  // The line break ends a comment the script may end with.
  out.append("if (").append(kDocumentOriginExpression).append(" === ").append(literal);
  out.append(") {").append(script).append("\n}");
  return out;
}

}  // namespace kq::bridge
