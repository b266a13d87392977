// Text of URLs and pages: percent-decoding and the repair of ill-formed UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace kq {

// Whether the bytes are well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes) noexcept;

// The bytes with every ill-formed UTF-8 sequence replaced by U+FFFD, one per maximal subpart.
std::string to_valid_utf8(std::string_view bytes);

// Decodes "%XX" escapes; a "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text);

// `text` as the content of an HTML or XML element or quoted attribute: "&", "<", ">", '"' and "'"
// written as entities.
std::string escape_markup(std::string_view text);

}  // namespace kq
