#include "base/web_origin.hpp"

#include <gtest/gtest.h>

#include <string_view>
#include <utility>

namespace kq {
namespace {

TEST(WebOrigin, AsAWebViewSerialisesIt) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      // Special schemes: scheme and host in lower case, the default port dropped.
      {"http://127.0.0.1:48765/a.html?q=1#f", "http://127.0.0.1:48765"},
      {"HTTPS://Qorva.Karvel.AI/path", "https://qorva.karvel.ai"},
      {"https://example.com:443/", "https://example.com"},
      {"http://example.com:80", "http://example.com"},
      {"http://example.com:0080/", "http://example.com"},
      {"http://example.com:443/", "http://example.com:443"},
      {"https://example.com:80/", "https://example.com:80"},
      {"ws://example.com:80/", "ws://example.com"},
      {"wss://example.com:443/s", "wss://example.com"},
      {"https://user:secret@example.com:8443/", "https://example.com:8443"},
      {"http://example.com:/", "http://example.com"},
      // IPv6 literals keep their brackets.
      {"http://[::1]:8080/", "http://[::1]:8080"},
      {"https://[2001:DB8::1]/", "https://[2001:db8::1]"},
      // Other schemes with a host: no default port.
      {"orvane://localhost/index.html", "orvane://localhost"},
      {"ORVANE://LocalHost/", "orvane://localhost"},
      {"orvane://localhost:80/", "orvane://localhost:80"},
      // Opaque origins.
      {"file:///tmp/x.html", "null"},
      {"file://server/share/x.html", "null"},
      {"about:blank", "null"},
      {"data:text/html,hi", "null"},
      {"mailto:someone@example.com", "null"},
      {"https:///nohost", "null"},
      {"", "null"},
      {"null", "null"},
      {"not a url", "null"},
      {"/relative/path", "null"},
  };
  for (const auto& [url, origin] : cases) EXPECT_EQ(web_origin(url), origin) << url;
}

}  // namespace
}  // namespace kq
