// Channels: a page callback, registered for repeated use, to which host code sends any number of
// messages. Small messages are evaluated inline; large ones are stored in the channel-data queue
// and the page fetches them with kChannelFetchCommand. The page receives
// {message, index} for every message and {end: true, index: <count>} when the host lets go of the
// channel: the host calls the page's channel functions (src/bridge/scripts/init.js:
// channelMessage, channelBytes, channelFetch, channelEnd) with the callback, the message or data
// id, and the index.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "bridge/arguments.hpp"
#include "bridge/command_family.hpp"
#include "bridge/command_table.hpp"
#include "bridge/invocation.hpp"
#include "bridge/page_document.hpp"
#include "bridge/webview_port.hpp"

namespace kq::commands {

using bridge::Bytes;
using bridge::InvokeResponse;
using bridge::WebviewPort;

// What a channel carries: JSON text or bytes.
using ChannelBody = std::variant<InvokeResponse::Json, Bytes>;

// --- Channel ids ------------------------------------------------------------------------------

inline constexpr std::string_view kChannelPrefix = "__CHANNEL__:";

// The callback id of "__CHANNEL__:<unsigned 32-bit decimal, optional leading +>".
std::optional<std::uint32_t> parse_channel_id(std::string_view text) noexcept;

// "invalid channel value `<text>`, expected a string in the `__CHANNEL__:ID` format".
std::string invalid_channel_value(std::string_view text);

// A channel argument as a command reads it: `args.required<ChannelId>("onEvent")`. The value must
// be a string in the channel id format; any other value fails with the usual argument texts.
struct ChannelId {
  std::uint32_t callback = 0;
  friend bool operator==(const ChannelId&, const ChannelId&) = default;
};

}  // namespace kq::commands

template <>
struct kq::bridge::ArgType<kq::commands::ChannelId> {
  static commands::ChannelId decode(const boost::json::value& v);
};

namespace kq::commands {

// --- The channel-data queue -------------------------------------------------------------------

// Bodies waiting for their single fetch, one queue per process. Data ids come from a counter that
// starts at 0; a body is only handed to the document it was sent to: a fetch of the web view it
// was stored for, from a page of the document's origin, while that web view still shows the
// document. A page that follows in the same web view (another origin, or a reload) and finds or
// guesses an id gets "data not found".
class ChannelDataQueue {
 public:
  // Stores the body for a fetch from `document` of the web view labelled `webview`; returns its
  // data id.
  std::uint32_t store(std::string webview, bridge::PageDocument document, ChannelBody body);
  // Removes and returns the body with that data id, if it was stored for `document` of `webview`.
  std::optional<ChannelBody> take(std::uint32_t id, std::string_view webview,
                                  const bridge::PageDocument& document);
  std::size_t size() const;

 private:
  struct Entry {
    std::string webview;
    bridge::PageDocument document;
    ChannelBody body;
  };
  mutable std::mutex mutex_;
  std::map<std::uint32_t, Entry> entries_;
  std::atomic<std::uint32_t> next_id_{0};
};

// --- Channels ---------------------------------------------------------------------------------

// JSON text shorter than this, and bytes fewer than the second limit, are evaluated inline.
inline constexpr std::size_t kInlineChannelJson = 8192;
inline constexpr std::size_t kInlineChannelBytes = 1024;

// A handle on a channel of one document of a web view: the document whose call gave the channel
// (CommandCall::document). Copies share the channel and its message index; when the last copy is
// destroyed the end marker is evaluated in the web view (failure ignored). Messages and the end
// marker reach that document alone (WebviewPort::evaluate_in); once the web view shows another,
// a send reports kDocumentGoneText. The handle holds the web view weakly, so a channel kept by a
// resource of its own web view does not keep the web view alive.
class Channel {
 public:
  Channel(std::uint32_t callback, std::weak_ptr<WebviewPort> webview,
          std::shared_ptr<ChannelDataQueue> queue, bridge::PageDocument document);

  std::uint32_t callback() const { return state_->callback; }
  // The page form of this channel, "__CHANNEL__:<callback>".
  std::string id_text() const;

  // Sends one message and returns the index it was given. `done` receives the evaluation's
  // failure, if any (the index stays used); a web view that is gone fails with "webview not
  // found".
  std::uint32_t send(ChannelBody body, WebviewPort::EvalDone done = {}) const;

 private:
  struct State {
    State(std::uint32_t id, std::weak_ptr<WebviewPort> w, std::shared_ptr<ChannelDataQueue> q,
          bridge::PageDocument d)
        : callback(id), webview(std::move(w)), queue(std::move(q)), document(std::move(d)) {}
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State();

    std::uint32_t callback;
    std::weak_ptr<WebviewPort> webview;
    std::shared_ptr<ChannelDataQueue> queue;
    bridge::PageDocument document;
    std::atomic<std::uint32_t> next_index{0};
  };
  std::shared_ptr<State> state_;
};

// --- The channel family -----------------------------------------------------------------------

// The family "__ORVANE_CHANNEL__" with its one command "fetch": reads the data id from the request
// header Orvane-Channel-Id and answers the stored body ("missing channel id header", "data not
// found"). Calls of it are exempt from the access check.
class ChannelCall;

}  // namespace kq::commands

// Instantiated where the call type is complete.
extern template class kq::bridge::TableFamily<kq::commands::ChannelCall>;

namespace kq::commands {

class ChannelFamily final : public bridge::TableFamily<ChannelCall> {
 public:
  static constexpr std::string_view kName = "__ORVANE_CHANNEL__";
  explicit ChannelFamily(std::shared_ptr<ChannelDataQueue> queue);

  std::string_view name() const override { return kName; }

 private:
  const bridge::CommandTable<ChannelCall>& table() const override;
  ChannelCall make_call(bridge::Invocation& invocation) override;

  std::shared_ptr<ChannelDataQueue> queue_;
};

static_assert(bridge::kChannelFetchCommand.substr(7, ChannelFamily::kName.size()) ==
              ChannelFamily::kName);

}  // namespace kq::commands
