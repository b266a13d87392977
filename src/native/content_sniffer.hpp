// Content-type sniffing from the leading bytes of a body.
#pragma once

#include <string_view>

namespace kq::native {

// The media type recognised from the leading bytes: a fixed, ordered table of file signatures
// (images, audio, video, archives, fonts, documents, executables), then HTML, XML and shell
// scripts; "text/plain" when nothing matches. Reads only within `bytes`.
std::string_view sniff_content_type(std::string_view bytes) noexcept;

// Whether the bytes begin, after any tab, line feed, form feed, carriage return or space, with
// one of the HTML tags that mark a document (letters in any case) followed by ">" or a space.
bool looks_like_html(std::string_view bytes) noexcept;

}  // namespace kq::native
