// What of a mail link the page followed goes to the desktop's mail program.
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

}  // namespace kq::native
