// The message transport, the first stage of a call that comes as a posted message: a page posts one
// JSON text to the `ipc` script-message handler when its fetch transport failed; the relay hands it
// over with the posting frame's URL, and the host answers by evaluating script in the page.
//
// The text is an object with the members
//
//   cmd                     string                        required
//   callback, error         number, unsigned 32-bit       required
//   payload                 any JSON                      required
//   options                 object                        optional (null counts as absent)
//   __ORVANE_INVOKE_KEY__   string                        required
//
// and options has `headers` (an object of header names to string values; absent or null: none)
// and `customProtocolIpcBlocked` (a boolean; absent or null: false). Other members are ignored, at
// both levels: the page passes the caller's options object through as given.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/posted_message.hpp"
#include "bridge/dispatcher.hpp"
#include "bridge/invocation.hpp"
#include "bridge/webview_port.hpp"

namespace kq::bridge {

// Parses a posted message sent by a frame at `frame_url`; the request's url is that frame URL.
// On failure, throws Failure with the text to show in the page's console. A frame URL that is
// empty or not an absolute URL fails as well, so such a message is never dispatched.
//
// Failure texts: the JSON reader's message for text that is not JSON; "invalid type: <found>,
// expected a map" for JSON that is not an object; "missing field `<name>`"; "invalid type: ..." or
// "invalid value: ..." (as for command arguments) for a member of the wrong type, prefixed by
// "<member>: "; "invalid header `<name>` `<value>`: <why>" for a header that is not a valid HTTP
// header; "the message does not come from a frame with a valid URL".
InvokeRequest parse_posted_message(std::string_view text, std::string_view frame_url);

// The message transport's intake: the request to hand to the dispatcher. A
// text longer than kMaxPayloadBytes fails with too_large_text; others fail as
// parse_posted_message says (a Failure whose text is for the page's console). A text too large to
// build lightly has its other members checked and its invoke key admitted by `dispatcher` before
// its payload is built: nothing when the key is not the process's.
std::optional<InvokeRequest> take_posted_message(std::string_view text, std::string_view frame_url,
                                                 const Dispatcher& dispatcher);

// Handles what the relay posted from `webview`'s main frame, on the main thread: a text that was
// too large is answered with a console error at once. A text of at most kAnsweredAtOnceBytes is
// read here, and finished here when its command answers at once (Dispatcher::answers_at_once);
// anything else runs as a task given to `spawn`. Failures become console errors, requests go to
// `dispatcher`, and the answer runs the page's callback (or its error callback) in the web view,
// if it is still there.
void receive_posted_message(PostedMessage posted, std::shared_ptr<WebviewPort> webview,
                            const Dispatcher& dispatcher, const Spawn& spawn);

// "console.error(<message as a JSON string literal>)".
std::string console_error_script(std::string_view message);

}  // namespace kq::bridge
