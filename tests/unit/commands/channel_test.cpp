/*
 * Checks how a channel turns sends into scripts for one page document, and how the page collects
 * the bodies too large for a script. A send writes a small body straight into a script; a larger
 * one goes into a ChannelDataQueue, and the script carries its data id, which the fetch command of
 * ChannelFamily later exchanges for the body. The recording web view keeps scripts and documents
 * in call order. Message indexes and data ids are sequential, so the order of sends and stores
 * fixes the expected values.
 */
#include "commands/channel/channel.hpp"

#include <gtest/gtest.h>
#include <boost/json/parse.hpp>

#include <mutex>
#include <optional>

namespace kq::commands {
namespace {

using namespace kq::bridge;

namespace json = boost::json;

class RecordingWebview : public WebviewPort {
 public:
  explicit RecordingWebview(std::string label = "main") : label_(std::move(label)) {}
  const std::string& label() const override { return label_; }
  const std::string& window_label() const override { return label_; }
  void evaluate_script(std::string script, EvalDone done) override {
    {
      // The lock covers the append alone. The mutex is not recursive, so running `done` under it
      // would deadlock as soon as the callback read scripts().
      const std::lock_guard lock(mutex_);
      scripts_.push_back(std::move(script));
    }
    if (done) done(fail_with_);
  }
  // Channels speak in callback scripts only, to their own document.
  void evaluate_in(const PageDocument& document, std::string script, EvalDone done) override {
    {
      // Released before evaluate_script, which locks the same mutex.
      const std::lock_guard lock(mutex_);
      documents_.push_back(document);
    }
    evaluate_script(std::move(script), std::move(done));
  }
  void answer_in(const PageDocument&, std::string) override { ADD_FAILURE() << "answer_in"; }
  void run_callback(const PageDocument&, std::uint32_t, std::string) override {
    ADD_FAILURE() << "run_callback";
  }
  std::vector<PageDocument> documents() const {
    const std::lock_guard lock(mutex_);
    return documents_;
  }
  std::vector<std::string> scripts() const {
    const std::lock_guard lock(mutex_);
    return scripts_;
  }
  // Handed to `done` after the script is recorded: nullopt reports success, a text reports that
  // failure. A refused script therefore still shows up in scripts().
  std::optional<std::string> fail_with_;

 private:
  std::string label_;
  mutable std::mutex mutex_;
  std::vector<std::string> scripts_;
  std::vector<PageDocument> documents_;
};

// The document a channel is given in these tests: its page's third document, of the local origin.
const PageDocument kDocument{3, "orvane://localhost"};

// The host's call of one of the page's channel functions (init.js), with the callback, the message
// (a script literal) or data id, and the index.
std::string page_call(std::string_view function, std::uint32_t id, const std::string& value,
                      std::uint32_t index) {
  return "window.__ORVANE_INTERNALS__." + std::string(function) + "(" + std::to_string(id) + ", " +
         value + ", " + std::to_string(index) + ")";
}

std::string message(std::uint32_t id, const std::string& json, std::uint32_t index) {
  return page_call("channelMessage", id, json, index);
}

std::string end_marker(std::uint32_t id, std::uint32_t count) {
  return "window.__ORVANE_INTERNALS__.channelEnd(" + std::to_string(id) + ", " +
         std::to_string(count) + ")";
}

// The page function takes the callback first and the data id second, the reverse of this helper's
// parameters: fetch_script(0, 42, 1) gives `channelFetch(42, 0, 1)`.
std::string fetch_script(std::uint32_t data_id, std::uint32_t callback, std::uint32_t index) {
  return page_call("channelFetch", callback, std::to_string(data_id), index);
}

// JSON text of exactly `size` bytes.
std::string json_text(std::size_t size) {
  // The two quotes count towards the size, so json_text(8191) holds 8189 letters. A size below 2
  // would wrap in the unsigned subtraction.
  return "\"" + std::string(size - 2, 'j') + "\"";
}

TEST(Channel, IdFormat) {
  // The prefix is case-sensitive, and decimal digits must follow to the end of the text, with a
  // plus sign and leading zeros allowed. 4294967295 is the largest 32-bit value; one more is
  // refused rather than wrapped to 0.
  const std::pair<std::string, std::optional<std::uint32_t>> cases[] = {
      {"__CHANNEL__:5", 5},
      {"__CHANNEL__:+5", 5},
      {"__CHANNEL__:0", 0},
      {"__CHANNEL__:4294967295", 4294967295u},
      {"__CHANNEL__:007", 7},
      {"__CHANNEL__:", std::nullopt},
      {"__CHANNEL__:-5", std::nullopt},
      {"__CHANNEL__:a", std::nullopt},
      {"__CHANNEL__:5a", std::nullopt},
      {"__CHANNEL__:+", std::nullopt},
      {"__CHANNEL__:4294967296", std::nullopt},
      {"__channel__:5", std::nullopt},
      {"__CHANNEL__5", std::nullopt},
      {"5", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, id] : cases) EXPECT_EQ(parse_channel_id(text), id) << text;
}

TEST(Channel, ArgumentErrors) {
  const std::pair<std::string, std::string> cases[] = {
      {R"("__CHANNEL__:9")", ""},
      {R"("__CHANNEL__:")",
       "invalid args `onEvent` for command `new`: invalid channel value `__CHANNEL__:`, expected a "
       "string in the `__CHANNEL__:ID` format"},
      {R"("x")",
       "invalid args `onEvent` for command `new`: invalid channel value `x`, expected a string in "
       "the `__CHANNEL__:ID` format"},
      {"9",
       "invalid args `onEvent` for command `new`: invalid type: integer `9`, expected a string"},
  };
  for (const auto& [value, error] : cases) {
    InvokeRequest request;
    request.body = json::parse(R"({"onEvent":)" + value + "}");
    // Stays empty when the argument is read without an exception, which is what the first row
    // expects.
    std::string text;
    try {
      EXPECT_EQ(Args(request, "new").required<ChannelId>("onEvent"), ChannelId{9});
    } catch (const ArgError& e) {
      text = e.what();
    }
    EXPECT_EQ(text, error) << value;
  }
}

TEST(Channel, InlineAndFetchedMessages) {
  const auto webview = std::make_shared<RecordingWebview>();
  const auto queue = std::make_shared<ChannelDataQueue>();
  struct Case {
    ChannelBody body;
    bool inline_;
  };
  // The sizes sit on both sides of two limits: JSON text goes inline below 8192 bytes, raw bytes
  // below 1024. A body exactly at its limit is queued.
  const Case cases[] = {
      {InvokeResponse::Json{json_text(8191)}, true},
      {InvokeResponse::Json{json_text(8192)}, false},
      {Bytes(1023, 200), true},
      {Bytes(1024, 200), false},
  };
  {
    // The inner scope destroys the channel before the checks after the block, which expect the end
    // marker.
    const Channel channel(42, webview, queue, kDocument);
    EXPECT_EQ(channel.id_text(), "__CHANNEL__:42");
    std::uint32_t index = 0;
    // Advances for queued bodies alone, while `index` advances for all four: the second send
    // expects data id 0 with index 1, the fourth data id 1 with index 3.
    std::uint32_t data_id = 0;
    for (const Case& c : cases) {
      EXPECT_EQ(channel.send(c.body), index);
      const std::string last = webview->scripts().back();
      if (!c.inline_) {
        EXPECT_EQ(last, fetch_script(data_id++, 42, index));
      } else if (const auto* text = std::get_if<InvokeResponse::Json>(&c.body)) {
        EXPECT_EQ(last, message(42, text->text, index));
      } else {
        std::string array = "[200";
        for (int n = 1; n < 1023; ++n) array += ",200";
        EXPECT_EQ(last, page_call("channelBytes", 42, array + "]", index));
      }
      ++index;
    }
    EXPECT_EQ(queue->size(), 2u);
  }
  EXPECT_EQ(webview->scripts().back(), end_marker(42, 4));
  EXPECT_EQ(webview->scripts().size(), 5u);
  // Messages, fetch scripts and the end marker: all for the channel's document alone.
  EXPECT_EQ(webview->documents(), std::vector<PageDocument>(5, kDocument));
}

TEST(Channel, EndMarkerWhenTheLastCopyGoes) {
  const auto webview = std::make_shared<RecordingWebview>();
  std::optional<Channel> first(std::in_place, 3, webview, std::make_shared<ChannelDataQueue>(),
                               kDocument);
  // The copy continues the same numbering: its send below gets index 2 after the two from `first`,
  // and the end marker counts all three.
  std::optional<Channel> second = first;
  for (const char* text : {"1", "2"}) first->send(InvokeResponse::Json{text});
  second->send(InvokeResponse::Json{"3"});
  first.reset();
  EXPECT_EQ(webview->scripts().size(), 3u);  // a copy is still held
  second.reset();
  EXPECT_EQ(webview->scripts(), (std::vector<std::string>{
                                    message(3, "1", 0),
                                    message(3, "2", 1),
                                    message(3, "3", 2),
                                    end_marker(3, 3),
                                }));
}

TEST(Channel, FailuresReachTheSender) {
  auto webview = std::make_shared<RecordingWebview>();
  webview->fail_with_ = "evaluation refused";
  const Channel channel(1, webview, std::make_shared<ChannelDataQueue>(), kDocument);
  std::optional<std::string> reported;
  // The failed message still uses up index 0, so the next send returns 1.
  EXPECT_EQ(channel.send(InvokeResponse::Json{"1"}, [&](auto e) { reported = e; }), 0u);
  EXPECT_EQ(reported, "evaluation refused");

  // Drops the test's reference; the error expected below depends on the channel not keeping the
  // web view alive itself.
  webview.reset();  // the web view is gone
  reported.reset();
  EXPECT_EQ(channel.send(InvokeResponse::Json{"1"}, [&](auto e) { reported = e; }), 1u);
  EXPECT_EQ(reported, "webview not found");
}

// Calls the family's fetch with the header value (nullopt: no header) from web view `caller`,
// whose page at `url` is its document number `commit`.
InvokeResponse fetch(ChannelFamily& family, std::optional<std::string> header,
                     std::string caller = "main", std::string url = "orvane://localhost",
                     std::uint64_t commit = kDocument.commit) {
  Invocation call;
  call.command = "fetch";
  call.request.cmd = "plugin:__ORVANE_CHANNEL__|fetch";
  call.request.url = std::move(url);
  if (header) call.request.headers.add("Orvane-Channel-Id", *header);
  call.caller = {caller, caller, commit};
  // The resolver fills this local by reference, so the family has to answer before invoke returns.
  std::optional<InvokeResponse> answer;
  call.resolver = Resolver([&](InvokeResponse r) { answer = std::move(r); });
  family.invoke(std::move(call));
  EXPECT_TRUE(answer);
  return answer.value_or(InvokeResponse::error("no answer"));
}

std::string error_text(const InvokeResponse& r) {
  const auto* error = std::get_if<InvokeResponse::Error>(&r.result);
  return error ? std::string(error->value.as_string()) : "<ok>";
}

TEST(Channel, FetchFamily) {
  const auto queue = std::make_shared<ChannelDataQueue>();
  ChannelFamily family(queue);
  EXPECT_EQ(family.name(), "__ORVANE_CHANNEL__");
  EXPECT_TRUE(family.has_command("fetch"));
  EXPECT_FALSE(family.has_command("send"));

  // Data ids come from one counter for the whole queue, whichever web view the body is for: these
  // three get 0, 1 and 2.
  const std::uint32_t json_id = queue->store("main", kDocument, InvokeResponse::Json{"[1,2]"});
  const std::uint32_t bytes_id = queue->store("main", kDocument, Bytes{9, 8});
  const std::uint32_t other_id = queue->store("other", kDocument, InvokeResponse::Json{"1"});
  EXPECT_EQ(json_id, 0u);
  EXPECT_EQ(bytes_id, 1u);

  const auto json_answer = fetch(family, "0");
  ASSERT_TRUE(std::holds_alternative<InvokeResponse::Json>(json_answer.result));
  EXPECT_EQ(std::get<InvokeResponse::Json>(json_answer.result).text, "[1,2]");
  const auto bytes_answer = fetch(family, "+1");
  ASSERT_TRUE(std::holds_alternative<Bytes>(bytes_answer.result));
  EXPECT_EQ(std::get<Bytes>(bytes_answer.result), (Bytes{9, 8}));

  // These rows depend on the fetches above, since a successful fetch removes the body. A header
  // that is not a 32-bit number gets the same error as an absent one, while a well-formed id
  // without data for this caller gets `data not found`.
  const std::pair<std::optional<std::string>, std::string> failures[] = {
      {"0", "data not found"},                       // fetched already
      {std::to_string(other_id), "data not found"},  // stored for another web view
      {"77", "data not found"},
      {std::nullopt, "missing channel id header"},
      {"", "missing channel id header"},
      {"-1", "missing channel id header"},
      {"1\x01", "missing channel id header"},
      {"4294967296", "missing channel id header"},
  };
  for (const auto& [header, error] : failures)
    EXPECT_EQ(error_text(fetch(family, header)), error) << header.value_or("<absent>");
  // The refused attempt from `main` did not use up this body, so its own web view can still
  // collect it.
  EXPECT_EQ(error_text(fetch(family, std::to_string(other_id), "other")), "<ok>");
}

// Channel data is fetched only by the document it was stored for: the same web view, the same
// document of it (a reload or another page commits a new one) and a page of the same origin.
TEST(Channel, DataGoesOnlyToItsDocument) {
  struct Case {
    std::string webview, url;
    std::uint64_t commit;
    bool found;
  };
  // Each refused row departs from the stored document in one property. Path, fragment and trailing
  // slash do not matter, because origins are compared and not whole addresses.
  const Case cases[] = {
      {"main", "http://127.0.0.1:48765/next.html", kDocument.commit, false},  // another origin
      {"main", "orvane://localhost/", kDocument.commit + 1, false},           // a later document
      {"main", "orvane://localhost/", kDocument.commit - 1, false},
      {"other", "orvane://localhost/", kDocument.commit, false},  // another web view
      {"main", "orvane://localhost/index.html#after", kDocument.commit, true},
      {"main", "orvane://localhost", kDocument.commit, true},  // the fetch transport's Origin
  };
  for (const Case& c : cases) {
    const auto queue = std::make_shared<ChannelDataQueue>();
    ChannelFamily family(queue);
    const std::string id = std::to_string(queue->store("main", kDocument, Bytes{1}));
    const InvokeResponse answer = fetch(family, id, c.webview, c.url, c.commit);
    EXPECT_EQ(error_text(answer), c.found ? "<ok>" : "data not found") << c.url << " " << c.commit;
    // A refused fetch leaves the body to its own document.
    EXPECT_EQ(queue->size(), c.found ? 0u : 1u);
    // The helper's defaults are the web view, origin and commit the body was stored for, so this
    // second fetch must succeed.
    if (!c.found) {
      EXPECT_EQ(error_text(fetch(family, id)), "<ok>") << c.url;
    }
  }
}

}  // namespace
}  // namespace kq::commands
