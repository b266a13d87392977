#include "commands/channel/channel.hpp"

#include "bridge/callback_script.hpp"

namespace kq::commands {

using namespace kq::bridge;

namespace {

// The page's channel functions (init.js).
std::string channel_call(std::string_view function,
                         std::initializer_list<std::string_view> arguments) {
  return page_function_call(std::string(kInternalsObject) + "." + std::string(function), arguments);
}

}  // namespace

std::optional<std::uint32_t> parse_channel_id(std::string_view text) noexcept {
  // The bare prefix is refused as well: "__CHANNEL__:" is 12 characters, so a valid text has at
  // least 13. "__CHANNEL__:7" gives 7.
  if (text.size() <= kChannelPrefix.size() || !text.starts_with(kChannelPrefix))
    return std::nullopt;
  return http::parse_decimal_u32(text.substr(kChannelPrefix.size()));
}

std::string invalid_channel_value(std::string_view text) {
  return "invalid channel value `" + std::string(text) +
         "`, expected a string in the `__CHANNEL__:ID` format";
}

}  // namespace kq::commands

namespace kq::bridge {

commands::ChannelId ArgType<commands::ChannelId>::decode(const boost::json::value& v) {
  using namespace commands;
  const boost::json::string* text = v.if_string();
  if (!text) throw invalid_type(v, "a string");
  const std::optional<std::uint32_t> callback = parse_channel_id(*text);
  // A string of the wrong form gets the channel format message; a value that is no string has
  // already failed with the usual type error.
  if (!callback) throw ArgReason(invalid_channel_value(*text));
  return ChannelId{*callback};
}

}  // namespace kq::bridge

namespace kq::commands {

std::uint32_t ChannelDataQueue::store(std::string webview, PageDocument document,
                                      ChannelBody body) {
  Entry entry{std::move(webview), std::move(document), std::move(body)};
  for (;;) {
    // A data id is only reused after the counter wrapped; one still waiting for its fetch is
    // skipped rather than overwritten.
    const std::uint32_t id = next_id_.fetch_add(1, std::memory_order_relaxed);
    const std::lock_guard lock(mutex_);
    if (entries_.try_emplace(id, std::move(entry)).second) return id;
  }
}

std::optional<ChannelBody> ChannelDataQueue::take(std::uint32_t id, std::string_view webview,
                                                  const PageDocument& document) {
  const std::lock_guard lock(mutex_);
  const auto it = entries_.find(id);
  // A fetch from any other document leaves the body for its own, which may still fetch it.
  if (it == entries_.end() || it->second.webview != webview || it->second.document != document)
    return std::nullopt;
  ChannelBody body = std::move(it->second.body);
  entries_.erase(it);
  return body;
}

std::size_t ChannelDataQueue::size() const {
  const std::lock_guard lock(mutex_);
  return entries_.size();
}

Channel::Channel(std::uint32_t callback, std::weak_ptr<WebviewPort> webview,
                 std::shared_ptr<ChannelDataQueue> queue, PageDocument document)
    : state_(std::make_shared<State>(callback, std::move(webview), std::move(queue),
                                     std::move(document))) {}

std::string Channel::id_text() const {
  return std::string(kChannelPrefix) + std::to_string(state_->callback);
}

std::uint32_t Channel::send(ChannelBody body, WebviewPort::EvalDone done) const {
  const std::uint32_t index = state_->next_index.fetch_add(1, std::memory_order_relaxed);
  const std::shared_ptr<WebviewPort> webview = state_->webview.lock();
  if (!webview) {
    if (done) done(std::string("webview not found"));
    return index;
  }

  // The page's channel functions (init.js) build what the callback receives.
  const std::string index_text = std::to_string(index);
  const std::string callback_text = std::to_string(state_->callback);
  std::string script;
  const auto* json = std::get_if<InvokeResponse::Json>(&body);
  const auto* bytes = std::get_if<Bytes>(&body);
  if (json && json->text.size() < kInlineChannelJson) {
    script = channel_call("channelMessage", {callback_text, json->text, index_text});
  } else if (bytes && bytes->size() < kInlineChannelBytes) {
    script = channel_call("channelBytes", {callback_text, bytes_json_array(*bytes), index_text});
  } else {
    const std::uint32_t data_id =
        state_->queue->store(webview->label(), state_->document, std::move(body));
    script = channel_call("channelFetch", {callback_text, std::to_string(data_id), index_text});
  }
  webview->evaluate_in(state_->document, std::move(script), std::move(done));
  return index;
}

Channel::State::~State() {
  if (const std::shared_ptr<WebviewPort> w = webview.lock()) {
    w->evaluate_in(document, channel_call("channelEnd", {std::to_string(callback),
                                                         std::to_string(next_index.load())}));
  }
}

// Adds the queue to the usual call. It is held by reference, so the family's shared pointer must
// outlive the call.
class ChannelCall : public CommandCall {
 public:
  ChannelCall(Invocation& invocation, ChannelDataQueue& data)
      : CommandCall(invocation), queue(data) {}
  ChannelDataQueue& queue;
};

namespace {

void fetch(ChannelCall& call) {
  const std::string* header = call.request().headers.find("Orvane-Channel-Id");
  const std::optional<std::uint32_t> id =
      header && http::is_header_string(*header) ? http::parse_decimal_u32(*header) : std::nullopt;
  if (!id) throw Failure("missing channel id header");

  std::optional<ChannelBody> body =
      call.queue.take(*id, call.caller().webview_label, call.document());
  if (!body) throw Failure("data not found");
  if (auto* json = std::get_if<InvokeResponse::Json>(&*body))
    call.answer(InvokeResponse::ok_json(std::move(json->text)));
  else
    call.answer(InvokeResponse::ok_bytes(std::get<Bytes>(std::move(*body))));
}

}  // namespace

ChannelFamily::ChannelFamily(std::shared_ptr<ChannelDataQueue> queue) : queue_(std::move(queue)) {}

ChannelCall ChannelFamily::make_call(Invocation& invocation) {
  return ChannelCall(invocation, *queue_);
}

const CommandTable<ChannelCall>& ChannelFamily::table() const {
  static const CommandTable<ChannelCall> table(
      {
          command("fetch").answers(fetch),
      },
      Thread::Any);
  return table;
}

}  // namespace kq::commands

// Matches the extern declaration in the header; it has to stand here, where ChannelCall is
// complete.
template class kq::bridge::TableFamily<kq::commands::ChannelCall>;
