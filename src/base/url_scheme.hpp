// What URLs say about their schemes: the special schemes, whose hosts are domain names compared
// without regard to case, and their default ports.
#pragma once

#include <string>
#include <string_view>

namespace kq {

// Whether the scheme (in any case) is ftp, file, http, https, ws or wss.
bool is_special_scheme(std::string_view scheme) noexcept;

// The default port of the scheme as a URL writes it ("80" for http, "21" for ftp); empty for file
// and for every scheme that is not special.
std::string default_port(std::string_view scheme);

}  // namespace kq
