// Text of URLs and pages: UTF-8 decoding and repair, percent-decoding, markup escapes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kq {

// The code point of the well-formed UTF-8 sequence that starts at byte `i`, advancing `i` past it.
// Nothing, and `i` unchanged, at the end or where the bytes there are not well-formed UTF-8
// (overlong forms, surrogates and values past U+10FFFF included), by the rules is_valid_utf8
// checks. Code that reads UTF-8 by code point uses this one.
std::optional<char32_t> next_code_point(std::string_view bytes, std::size_t& i) noexcept;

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
