// The origin of a page, as a web view serialises it.
#pragma once

#include <string>
#include <string_view>

namespace kq {

// The origin of the document at `url`, serialised as a web view does: "<scheme>://<host>" with
// scheme and host in lower case, then ":<port>" unless the port is the scheme's default (read as a
// number, so "0080" is 80). An opaque origin is "null": text that is not an absolute URL with a
// host, and every file: URL (about:blank, data:, file:///x, mailto:x).
//
// For a URL with a host this is what a page of it reads as `location.protocol + "//" +
// location.host`, and so what the bridge's document guards compare with (bridge/page_document.hpp);
// "null" is never such a text, as that always holds "//".
std::string web_origin(std::string_view url);

}  // namespace kq
