// The small HTTP vocabulary that the web view's custom schemes, local content and the page bridge
// share: headers, a request whose body is read on demand, a response, and media types.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kq {

using Bytes = std::vector<std::uint8_t>;

}  // namespace kq

namespace kq::http {

// Whether two texts are equal without regard to ASCII case.
bool iequals(std::string_view a, std::string_view b) noexcept;

// Header fields in order. Names compare without regard to ASCII case.
class Headers {
 public:
  using Field = std::pair<std::string, std::string>;

  Headers() = default;
  Headers(std::initializer_list<Field> fields) : fields_(fields) {}
  explicit Headers(std::vector<Field> fields) : fields_(std::move(fields)) {}

  void add(std::string name, std::string value) {
    fields_.emplace_back(std::move(name), std::move(value));
  }
  // Replaces every value of the name with one value, placed last.
  void set(std::string_view name, std::string value);
  // The first value of the name.
  const std::string* find(std::string_view name) const;

  const std::vector<Field>& items() const { return fields_; }
  bool empty() const { return fields_.empty(); }
  std::size_t size() const { return fields_.size(); }
  auto begin() const { return fields_.begin(); }
  auto end() const { return fields_.end(); }
  const Field& back() const { return fields_.back(); }

  friend bool operator==(const Headers&, const Headers&) = default;

 private:
  std::vector<Field> fields_;
};

// The body of a request, read only once the request gets that far.
class RequestBody {
 public:
  // Counts the body's bytes, no further than `limit` + 1. A source that learns the size only by
  // reading the bytes keeps them for the reader, so that a body is read once.
  using Counter = std::function<std::optional<std::size_t>(std::size_t limit)>;
  using Reader = std::function<std::optional<Bytes>()>;

  RequestBody() = default;  // no body
  // NOLINTNEXTLINE(google-explicit-constructor): a body already in memory
  RequestBody(Bytes bytes) : bytes_(std::move(bytes)) {}
  RequestBody(Counter count, Reader read) : count_(std::move(count)), read_(std::move(read)) {}

  // The size, or more than `limit` for a longer body; nothing when the body cannot be read.
  std::optional<std::size_t> size(std::size_t limit) const;
  // The bytes; nothing when the body cannot be read.
  std::optional<Bytes> read() const;

 private:
  Bytes bytes_;
  Counter count_;
  Reader read_;
};

// The headers of a request, read only as far as they are asked for: one by name, or all of them.
// A web view may hold them in a form of its own whose conversion is the costly part (a header of
// 1 GB held WebKitGTK's main thread for seconds in the conversion alone), so a handler that needs
// only the URL never asks, and one that needs a few names asks for those before the rest.
class RequestHeaders {
 public:
  // The first value of the name, or nothing.
  using Lookup = std::function<std::optional<std::string>(std::string_view name)>;
  using Reader = std::function<Headers()>;

  RequestHeaders() = default;  // no headers
  // NOLINTNEXTLINE(google-explicit-constructor): headers already in memory
  RequestHeaders(Headers headers) : headers_(std::move(headers)) {}
  RequestHeaders(Lookup lookup, Reader read) : lookup_(std::move(lookup)), read_(std::move(read)) {}

  std::optional<std::string> find(std::string_view name) const;
  Headers read() const;

 private:
  Headers headers_;
  Lookup lookup_;
  Reader read_;
};

struct Request {
  std::string method;
  std::string url;
  RequestHeaders headers;
  RequestBody body;
};

struct Response {
  int status = 200;
  Headers headers;  // in order; "Content-Type" sets the MIME type
  Bytes body;

  // The first value of the header.
  const std::string* header(std::string_view name) const { return headers.find(name); }
};

// The bytes of a text, as a body.
Bytes to_bytes(std::string_view text);
// A body read as text.
std::string_view as_text(const Bytes& bytes);

// Whether `text` is a non-empty sequence of token characters.
bool is_token(std::string_view text) noexcept;
// Whether a header value counts as a string: every byte printable ASCII (32 to 126) or tab.
bool is_header_string(std::string_view value) noexcept;

// An unsigned 32-bit decimal number: one optional leading "+", then one or more digits (leading
// zeros allowed), at most 4294967295. Nothing otherwise.
std::optional<std::uint32_t> parse_decimal_u32(std::string_view text) noexcept;
// Whether `value` is a valid header value: no control characters other than tab, no DEL; bytes
// from 0x80 allowed.
bool is_valid_header_value(std::string_view value) noexcept;

// --- Media types, as written in a Content-Type header: type "/" subtype, then parameters ---------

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

}  // namespace kq::http
