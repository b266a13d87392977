// The message transport, the first stage of a call that comes as a posted message: a page posts one
// JSON text to the script-message handler (whose name the native layer gives) when its fetch
// transport failed; the relay hands it over with the posting frame's URL, and the host answers by
// running the page's callback: with a small value by evaluating its answer script in the bridge's
// script world (answer_script), with a large one through one fixed function
// (CallbackAnswer::through_function).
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

// A posted message taken in: its request and command authorization's decision on it.
struct PostedCall {
  InvokeRequest request;
  Authorization decision;
};

// The message transport's intake without running the call, in this order: a text longer than
// kMaxPayloadBytes fails with too_large_text before any of it is read, as its invoke key is inside
// it; the text's syntax and members are checked, failing as parse_posted_message says (a Failure
// whose text is for the page's console); then `dispatcher` takes the call in as far as it runs
// (Dispatcher::admit: the invoke key, nothing when it is not the process's, then authorization for
// `caller`). The payload is built last, only for a call that authorization routes: a refused
// call's request has a null body. receive_posted_message takes messages in the same way.
//
// A text of up to 64 KiB is built whole at once. In a larger one, nothing but the routing members
// (cmd, callback, error, options and the invoke key) is built until the call is authorized: the
// payload and any other member are only checked, so a page without the key, or calling a command
// it may not, never has a large tree built. A large payload of a command that takes image data is
// read packed (read_json_packing).
std::optional<PostedCall> take_posted_message(std::string_view text, std::string_view frame_url,
                                              const Dispatcher& dispatcher, const Caller& caller);

// Handles what the relay posted from `webview`'s main frame, on the main thread. A text of at most
// kAnsweredAtOnceBytes is read (as take_posted_message says) here, a larger one in a task; the
// dispatcher then takes the call in (Dispatcher::take) and runs it where its command runs. Failures
// become console errors, and the answer runs the page's callback (or its error callback) in the web
// view, if it is still there; both only in the document that posted the message
// (WebviewPort::evaluate_in, answer_in, run_callback).
void receive_posted_message(PostedMessage posted, std::shared_ptr<WebviewPort> webview,
                            const Dispatcher& dispatcher);

// "console.error(<message as a JSON string literal>)".
std::string console_error_script(std::string_view message);

}  // namespace kq::bridge
