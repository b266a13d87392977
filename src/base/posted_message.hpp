// What the page bridge's relay posts from a page's main frame: the posting frame's address and
// its text.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kq {

struct PostedMessage {
  std::string url;
  std::string_view text;                // valid while `storage` lives
  std::shared_ptr<const void> storage;  // holds the text, freed from any thread
};

// The relay posts one string: the frame's address, kRelaySeparator, then the text. The separator
// is a line feed, which a serialized URL never holds (the URL parser drops it from what it reads
// and percent-encodes every control character it writes).
inline constexpr std::string_view kRelaySeparator = "\n";

// Reads what the relay posted, `posted`, which `storage` holds: the text is left where it is.
// Nothing for a string without the separator.
std::optional<PostedMessage> read_relay_post(std::string_view posted,
                                             std::shared_ptr<const void> storage);

}  // namespace kq
