// The local content scheme: answers "orvane://localhost/<path>" requests from the asset store.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/http.hpp"
#include "config/asset_store.hpp"
#include "config/configuration.hpp"

namespace kq::native {

struct AssetAnswer {
  std::string bytes;
  std::string content_type;
  std::optional<std::string> csp;  // the Content-Security-Policy value, for HTML with a policy
};

// Looks a request path up in the store, falling back to `<path>.html`, `<path>/index.html` and
// `/index.html`. HTML assets are repaired to valid UTF-8 and, when the configuration sets a
// content security policy, get fresh nonces and the policy to send with them. Throws Failure
// "asset not found: <path>" when nothing is found, and config::EntropyError when nonces are needed
// and the system has no randomness.
AssetAnswer lookup_asset(std::string_view path, const config::AssetStore& assets,
                         const config::Configuration& config);

// Answers one request of the scheme for a web view whose page origin is `page_origin`. Only the
// URL is used; query and fragment are ignored, and a URL outside "orvane://localhost/" asks for
// the empty path. A failure, including a lack of randomness for nonces, becomes a 500 answer
// with the error as text.
http::Response handle_local_request(std::string_view request_url, std::string_view page_origin,
                                    const config::AssetStore& assets,
                                    const config::Configuration& config);

// The origin of a URL as sent in Access-Control-Allow-Origin and the content rules: web_origin
// (base/web_origin.hpp), "null" when the URL has none.
std::string page_origin_of(std::string_view url);

// The content type of an asset from its bytes and its path: sniffed (not for ".svg"), then by
// the extension when sniffing finds only plain text, "text/html" for an unknown extension.
std::string_view asset_content_type(std::string_view bytes, std::string_view path) noexcept;

// A content security policy as directives in order, each with its sources.
using CspDirectives = std::vector<std::pair<std::string, std::vector<std::string>>>;

// Parses policy text ("name src src; name2 ..."): names lower-cased, empty directives skipped,
// a repeated name ignored after its first directive.
CspDirectives parse_csp(std::string_view policy);
std::string serialize_csp(const CspDirectives& directives);

}  // namespace kq::native
