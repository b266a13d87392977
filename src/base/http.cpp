#include "base/http.hpp"

#include <charconv>

#include <boost/url/grammar/ci_string.hpp>

#include <cstddef>

namespace kq::http {
namespace {

using boost::urls::grammar::to_lower;

constexpr bool is_tchar(char c) noexcept {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

constexpr bool is_ows(char c) noexcept {
  return c == ' ' || c == '\t';
}

// Characters allowed unescaped inside a quoted-string, and after a backslash.
constexpr bool is_qdtext(unsigned char c) noexcept {
  return c == '\t' || c == ' ' || c == 0x21 || (c >= 0x23 && c <= 0x5B) ||
         (c >= 0x5D && c <= 0x7E) || c >= 0x80;
}
constexpr bool is_quoted_pair_char(unsigned char c) noexcept {
  return c == '\t' || (c >= 0x20 && c <= 0x7E) || c >= 0x80;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = to_lower(c);
  return out;
}

class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}

  bool done() const noexcept { return pos_ == text_.size(); }
  char peek() const noexcept { return text_[pos_]; }
  bool eat(char c) noexcept {
    if (done() || peek() != c) return false;
    ++pos_;
    return true;
  }
  void skip_ows() noexcept {
    while (!done() && is_ows(peek())) ++pos_;
  }
  // The longest run of token characters; empty when there is none.
  std::string_view token() noexcept {
    const std::size_t start = pos_;
    while (!done() && is_tchar(peek())) ++pos_;
    return text_.substr(start, pos_ - start);
  }
  // A quoted-string after its opening quote, unescaped; nothing when it is malformed.
  std::optional<std::string> quoted_rest() {
    std::string out;
    while (!done()) {
      const auto c = static_cast<unsigned char>(text_[pos_++]);
      if (c == '"') return out;
      if (c == '\\') {
        if (done() || !is_quoted_pair_char(static_cast<unsigned char>(peek()))) return std::nullopt;
        out.push_back(text_[pos_++]);
      } else if (is_qdtext(c)) {
        out.push_back(static_cast<char>(c));
      } else {
        return std::nullopt;
      }
    }
    return std::nullopt;  // no closing quote
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

bool iequals(std::string_view a, std::string_view b) noexcept {
  return boost::urls::grammar::ci_is_equal(a, b);
}

void Headers::set(std::string_view name, std::string value) {
  std::erase_if(fields_, [&](const Field& field) { return iequals(field.first, name); });
  fields_.emplace_back(std::string(name), std::move(value));
}

const std::string* Headers::find(std::string_view name) const {
  for (const auto& [n, v] : fields_) {
    if (iequals(n, name)) return &v;
  }
  return nullptr;
}

std::optional<std::string> RequestHeaders::find(std::string_view name) const {
  if (lookup_) return lookup_(name);
  const std::string* value = headers_.find(name);
  return value ? std::optional<std::string>(*value) : std::nullopt;
}

Headers RequestHeaders::read() const {
  return read_ ? read_() : headers_;
}

std::optional<std::size_t> RequestBody::size(std::size_t limit) const {
  return count_ ? count_(limit) : std::optional<std::size_t>(bytes_.size());
}

std::optional<Bytes> RequestBody::read() const {
  return read_ ? read_() : std::optional<Bytes>(bytes_);
}

Bytes to_bytes(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

std::string_view as_text(const Bytes& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

bool is_header_string(std::string_view value) noexcept {
  for (char c : value) {
    if (!((c >= 32 && c <= 126) || c == '\t')) return false;
  }
  return true;
}

bool is_valid_header_value(std::string_view value) noexcept {
  for (char ch : value) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c < 32 && c != '\t') || c == 127) return false;
  }
  return true;
}

bool is_token(std::string_view text) noexcept {
  if (text.empty()) return false;
  for (char c : text) {
    if (!is_tchar(c)) return false;
  }
  return true;
}

std::string MediaType::essence() const {
  return type + "/" + subtype;
}

bool MediaType::is_exactly(std::string_view expected) const {
  if (!parameters.empty()) return false;
  // Type and subtype are lower-cased already.
  return expected.size() == type.size() + 1 + subtype.size() && expected[type.size()] == '/' &&
         iequals(expected.substr(0, type.size()), type) &&
         iequals(expected.substr(type.size() + 1), subtype);
}

std::string MediaType::to_string() const {
  std::string out = essence();
  for (const auto& [name, value] : parameters) {
    out += ';';
    out += name;
    out += '=';
    if (is_token(value)) {
      out += value;
      continue;
    }
    out += '"';
    for (char c : value) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    out += '"';
  }
  return out;
}

std::optional<MediaType> parse_media_type(std::string_view text) {
  Cursor in(text);
  in.skip_ows();
  MediaType result;
  const std::string_view type = in.token();
  if (type.empty() || !in.eat('/')) return std::nullopt;
  const std::string_view subtype = in.token();
  if (subtype.empty()) return std::nullopt;
  result.type = lower(type);
  result.subtype = lower(subtype);

  for (;;) {
    in.skip_ows();
    if (in.done()) return result;
    if (!in.eat(';')) return std::nullopt;
    in.skip_ows();
    if (in.done() || in.peek() == ';') continue;  // an empty parameter
    const std::string_view name = in.token();
    if (name.empty() || !in.eat('=')) return std::nullopt;
    std::string value;
    if (in.eat('"')) {
      std::optional<std::string> quoted = in.quoted_rest();
      if (!quoted) return std::nullopt;
      value = std::move(*quoted);
    } else {
      const std::string_view token = in.token();
      if (token.empty()) return std::nullopt;
      value = token;
    }
    result.parameters.emplace_back(lower(name), std::move(value));
  }
}

std::optional<std::uint32_t> parse_decimal_u32(std::string_view text) noexcept {
  if (text.starts_with('+')) text.remove_prefix(1);
  // from_chars takes no sign of its own, so a second "+" (or a "-") fails here as well.
  std::uint32_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
  return value;
}

}  // namespace kq::http
