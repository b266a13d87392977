// Media types as written in a Content-Type header: type "/" subtype, then parameters.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kq::native {

struct MediaType {
  std::string type;     // lower-cased
  std::string subtype;  // lower-cased
  // In the order written; names lower-cased, values unquoted and otherwise as written.
  std::vector<std::pair<std::string, std::string>> parameters;

  // "type/subtype".
  std::string essence() const;
  // Whether this is exactly `essence` (compared without regard to ASCII case) with no parameters,
  // as "application/json" but not "application/json; charset=utf-8".
  bool is_exactly(std::string_view essence) const;
  // The canonical text: "type/subtype", then ";name=value" for every parameter, the value quoted
  // when it is not a token.
  std::string to_string() const;

  friend bool operator==(const MediaType&, const MediaType&) = default;
};

// Parses a header value: optional spaces and tabs around the media type, then
// `type "/" subtype *( OWS ";" OWS [ name "=" ( token / quoted-string ) ] )`, where names, type
// and subtype are tokens. Nothing when the text does not have that form (so the empty value does
// not parse).
std::optional<MediaType> parse_media_type(std::string_view text);

// Whether `text` is a non-empty sequence of token characters.
bool is_token(std::string_view text) noexcept;

}  // namespace kq::native
