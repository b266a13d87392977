// What the page bridge's relay posts from a page's main frame: the posting frame's address and
// its text, or only the address when the text was too long to send or could not be a call.
#pragma once

#include <memory>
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

}  // namespace kq
