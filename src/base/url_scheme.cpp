#include "base/url_scheme.hpp"

#include <boost/url/scheme.hpp>

namespace kq {

bool is_special_scheme(std::string_view scheme) noexcept {
  const boost::urls::scheme known = boost::urls::string_to_scheme(scheme);
  return known != boost::urls::scheme::none && known != boost::urls::scheme::unknown;
}

std::string default_port(std::string_view scheme) {
  const std::uint16_t port = boost::urls::default_port(boost::urls::string_to_scheme(scheme));
  return port == 0 ? std::string() : std::to_string(port);
}

}  // namespace kq
