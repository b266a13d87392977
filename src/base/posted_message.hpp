// What the page bridge's relay posts from a page's main frame: the posting frame's address and
// its text, or only the address when the text was too long to send or could not be a call.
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
  bool too_large = false;
  bool not_an_object = false;  // the text is not braced as a JSON object
};

// The relay posts one string: the frame's address, kRelaySeparator, then the text, or in its
// place kRelayTooLarge or kRelayNotAnObject. The separator is a line feed, which a serialized URL
// never holds (the URL parser drops it from what it reads and percent-encodes every control
// character it writes), and neither mark can be a relayed text, which is braced as a JSON object.
inline constexpr std::string_view kRelaySeparator = "\n";
inline constexpr std::string_view kRelayTooLarge = "tooLarge";
inline constexpr std::string_view kRelayNotAnObject = "notAnObject";

// Reads what the relay posted, `posted`, which `storage` holds: the text is left where it is.
// Nothing for a string without the separator.
std::optional<PostedMessage> read_relay_post(std::string_view posted,
                                             std::shared_ptr<const void> storage);

}  // namespace kq
