// The scripts every document of a web view's main frame runs before its own: the page half of the
// page bridge. Their texts live in src/bridge/scripts/; this file fills in their values and puts
// them in injection order.
//
// A script marks the values it takes with placeholders: `__TEMPLATE_<name>__` is replaced by the
// value written as a script literal (JSON text), `__RAW_<name>__` by the value as script text.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/os.hpp"

namespace kq::bridge {

// --- The message bridge -----------------------------------------------------------------------

// The DOM event on the page's window that carries a posted text from `window.ipc` to the relay.
inline constexpr std::string_view kRelayEventName = "__ORVANE_IPC_RELAY__";

// The DOM event on the page's window by which the relay hands a console error back to the message
// bridge, which reports it with the page's console.error.
inline constexpr std::string_view kRefusedEventName = "__ORVANE_IPC_REFUSED__";

// The DOM event on the page's window by which the relay's answer function (kAnswerFunction,
// callback_script.hpp) hands an answer of the message transport to the page's callback registry.
inline constexpr std::string_view kAnswerEventName = "__ORVANE_IPC_ANSWER__";

// The console error for a posted text that is not braced as a JSON object.
inline constexpr std::string_view kNotAnObjectText = "the message is not a JSON object";

// The relay script, for the bridge's own script world, main frame only: forwards each text posted
// with `window.ipc.postMessage` to the script-message handler `handler_name`, which the web view
// registers in that world only, as one string (read_relay_post): the frame URL, a line feed, then
// the text. A text longer than kMaxPayloadBytes, or one that does not start with "{" and end with
// "}" (JSON's blanks aside), is not sent: its console error (too_large_text("message") or
// kNotAnObjectText) is reported in the page through the refusal event. It also defines, in that
// world, the answer function of the message transport (kAnswerFunction, answer_script).
std::string relay_script(std::string_view handler_name);

// --- The bootstrap list -----------------------------------------------------------------------

struct PageScript {
  std::string source;
  bool main_frame_only = true;
};

struct PageScriptOptions {
  std::string invoke_key;
  std::string os_name;
  std::string window_label;
  std::string webview_label;
  bool freeze_prototype = false;
  bool zoom_hotkeys = false;
  // Scripts supplied with the web view's creation attributes, with their own frame flags.
  std::vector<PageScript> extra;
};

// The IPC script with the process's invoke key, rendered once per process and shared by every
// web view.
std::string render_ipc_script(std::string_view invoke_key, std::string_view os_name);

// The bootstrap list of one web view, in injection order:
//   1. the message bridge (`window.ipc`);
//   2. the internals object (`window.__ORVANE_INTERNALS__`, `window.isOrvane`);
//   3. `rendered_ipc_script`;
//   4. the metadata (window and web view labels);
//   5. the initialisation: pattern, pattern dispatcher, callbacks and `invoke`, event receiver,
//      the channel functions the host calls;
//   6. the family scripts (the event one with the listener registry and the host's event calls),
//      each wrapped as "(function () { <script> })();", in the order the
//      families are registered: path, event, window (drag regions), webview (print);
//   7. (family globals: this program does not expose them, so nothing);
//   8. `options.extra`, with their own frame flags;
//   9. the zoom hotkeys, when `options.zoom_hotkeys`.
// Every script but those of `options.extra` is for the main frame only.
std::vector<PageScript> assemble_page_scripts(const PageScriptOptions& options,
                                              const std::string& rendered_ipc_script);

}  // namespace kq::bridge
