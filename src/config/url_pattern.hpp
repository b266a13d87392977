// URL patterns in the web platform's pattern syntax, reduced to the subset the access rules need.
//
// A pattern text such as "https://*.example.com/app/:page" is split into the eight components of
// a URL: protocol, username, password, hostname, port, pathname, search and hash. Splitting:
//
//   protocol ":" ["//" [username [":" password] "@"] hostname [":" port]] pathname
//                ["?" search] ["#" hash]
//
// The protocol is required (there is no base URL to resolve a relative pattern against). The
// authority ends at the first "/", "?" or "#"; a hostname may be a bracketed IPv6 literal. A ":"
// that starts a group (see below) never splits the userinfo or the host from the port.
//
// Components missing from the text:
//   - after the last component the text gives: "*" (anything);
//   - username and password: "*" (they are only written with an "@");
//   - any other one before the last given component: empty, except that the pathname of a special
//     scheme (http, https, ws, wss, ftp, file) is "/".
// So "https://example.com/app" requires the default port and accepts any search and hash, while
// "https://example.com" accepts any port and any path. A port equal to the default port of a
// special protocol is the empty port, in the pattern and in the URL alike.
//
// Each component is compiled from
//   - literal text, "\" escaping the next character;
//   - "*": any run of characters, possibly empty;
//   - ":name" (name of ASCII letters, digits, "_" and "$", not starting with a digit): a run of one
//     or more characters without the component's delimiter: "." in the hostname, "/" in the
//     pathname, none elsewhere.
// Regular-expression groups "(...)", groups "{...}" and the modifiers "?", "+" are not supported:
// a pattern that uses them does not compile. Protocol and hostname compare without regard to
// ASCII case; every other component is case-sensitive. Literal text is compared as written,
// without percent-encoding.
//
// The URL to match is parsed as an RFC 3986 URI; one that does not parse matches nothing. Its path
// is compared with dot segments removed, and an empty path of a special scheme counts as "/".
// Matching simulates the component automaton state by state: linear in the URL's length times the
// pattern's, with no backtracking.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kq::config {

class UrlPattern {
 public:
  enum class Component : std::uint8_t {
    Protocol,
    Username,
    Password,
    Hostname,
    Port,
    Pathname,
    Search,
    Hash,
  };
  static constexpr std::size_t kComponentCount = 8;

  static std::optional<UrlPattern> compile(std::string_view text);

  bool matches(std::string_view url) const;

  const std::string& source() const { return source_; }
  // The pattern text a component was compiled from, after the defaults above were applied.
  const std::string& component(Component c) const {
    return parts_[static_cast<std::size_t>(c)].text;
  }

 private:
  struct Step {
    enum class Kind : std::uint8_t {
      Char,         // exactly `c`
      NotDelim,     // one character other than the delimiter
      Any,          // any run of characters (loops)
      NotDelimRun,  // any run of characters other than the delimiter (loops)
    };
    Kind kind;
    char c;
  };

  struct Part {
    std::string text;
    std::vector<Step> steps;
    std::optional<char> delimiter;
    bool fold_case = false;
    bool match_all = false;  // the steps are one `Any`
    bool literal = false;    // the steps are all `Char`
    std::string literal_text;

    bool compile(std::string_view source, std::optional<char> delim, bool fold);
    bool matches(std::string_view value) const;
  };

  std::string source_;
  std::array<Part, kComponentCount> parts_;
};

}  // namespace kq::config
