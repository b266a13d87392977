// Arbitrary header values through the media-type parser and arbitrary bodies through the sniffer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/http.hpp"
#include "native/content_sniffer.hpp"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  if (const auto parsed = kq::http::parse_media_type(input)) {
    check(!parsed->type.empty() && !parsed->subtype.empty());
    // The canonical text parses back to the same media type.
    check(kq::http::parse_media_type(parsed->to_string()) == parsed);
    check(parsed->is_exactly(parsed->essence()) == parsed->parameters.empty());
  }

  const std::string_view type = kq::native::sniff_content_type(input);
  check(!type.empty());
  check((type == "text/html") <= kq::native::looks_like_html(input));
  return 0;
}
