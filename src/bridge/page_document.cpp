/*
 * Derives a page's origin from its URL and wraps script text so that it runs only in a document of
 * a given origin.
 */
#include "bridge/page_document.hpp"

#include "base/web_origin.hpp"
#include "bridge/arguments.hpp"

namespace kq::bridge {

std::string page_origin(std::string_view url) {
  std::string origin = web_origin(url);
  if (origin == "null") origin.clear();
  return origin;
}

// The reference is to per-thread storage, which this thread's next call with another URL
// overwrites.
const std::string& cached_page_origin(std::string_view url) {
  thread_local std::string last_url;
  thread_local std::string last_origin;
  // Keeps a first call with an empty url from matching the initially empty last_url.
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
  // The fixed pieces take 4 + 5 + 3 + 2 = 14 of the extra 16.
  out.reserve(kDocumentOriginExpression.size() + literal.size() + script.size() + 16);
  // The line break ends a comment the script may end with.
  out.append("if (").append(kDocumentOriginExpression).append(" === ").append(literal);
  out.append(") {").append(script).append("\n}");
  return out;
}

}  // namespace kq::bridge
