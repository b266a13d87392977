#include "base/posted_message.hpp"

#include <utility>

namespace kq {

std::optional<PostedMessage> read_relay_post(std::string_view posted,
                                             std::shared_ptr<const void> storage) {
  const std::size_t separator = posted.find(kRelaySeparator);
  if (separator == std::string_view::npos) return std::nullopt;
  PostedMessage message;
  message.url = posted.substr(0, separator);
  message.text = posted.substr(separator + kRelaySeparator.size());
  message.storage = std::move(storage);
  return message;
}

}  // namespace kq
