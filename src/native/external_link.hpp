// Links the program hands to other programs: a mail link to the mail program, and the address of
// a new window a page asks for to the browser.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kq::native {

// The `mailto:` link to hand to the mail program for `uri`: rebuilt from its addresses and its
// "cc", "bcc", "subject" and "body" fields only (the names compared without regard to case), each
// encoded anew. Any other field (such as one asking to attach a file) is dropped. Nothing when
// `uri` is not a mailto: URI, or its addresses or fields hold control characters.
std::optional<std::string> mail_link_to_hand_off(std::string_view uri);

// What a request for a new window at `uri` hands to another program: an http or https address as
// it is (the browser's), a mail link as mail_link_to_hand_off gives it; nothing for any other
// scheme, or for text that is not a URI.
std::optional<std::string> new_window_link_to_hand_off(std::string_view uri);

}  // namespace kq::native
