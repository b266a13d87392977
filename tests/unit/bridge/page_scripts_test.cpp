// The bootstrap list: its order, frame flags, wrapping and filled-in values; and, run in node with
// a minimal fake page (tests/unit/bridge/js/bootstrap_harness.js), what the scripts do.
#include <gtest/gtest.h>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/posted_message.hpp"
#include "bridge/callback_script.hpp"
#include "bridge/page_script_sources.hpp"
#include "bridge/page_scripts.hpp"
#include "commands/channel/channel.hpp"
#include "commands/event/event_bus.hpp"
#include "unit/bridge/fake_webviews.hpp"

namespace kq::bridge {
namespace {

namespace fs = std::filesystem;
namespace json = boost::json;
// The scripts the event bus makes run with the bridge's scripts.
using commands::event_delivery_script;
using commands::EventTarget;
using commands::listener_registration_script;
using commands::page_origin;

// Quotes, a backslash and a line break: none may break out of the literal they are written into.
constexpr std::string_view kAwkwardKey = "k\"ey'\\</script>\n";
// The relay posts to the handler its caller names; this one too is written as a literal.
constexpr std::string_view kHandlerName = "host\"sink'";

PageScriptOptions options_for(std::string_view os_name) {
  PageScriptOptions options;
  options.invoke_key = std::string(kAwkwardKey);
  options.os_name = std::string(os_name);
  options.window_label = "main";
  options.webview_label = "view\"1";
  options.zoom_hotkeys = true;
  return options;
}

std::vector<PageScript> assemble(const PageScriptOptions& options) {
  return assemble_page_scripts(options, render_ipc_script(options.invoke_key, options.os_name));
}

std::string wrapped(std::string_view stem) {
  return "(function () { " + std::string(page_script_source(stem)) + " })();";
}

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

TEST(PageScripts, ListOrderFramesAndWrapping) {
  PageScriptOptions options = options_for("linux");
  options.zoom_hotkeys = false;
  const std::string ipc = render_ipc_script(options.invoke_key, options.os_name);
  const std::vector<PageScript> list = assemble_page_scripts(options, ipc);

  ASSERT_EQ(list.size(), 9u);
  EXPECT_TRUE(contains(list[0].source, "defineProperty(window, 'ipc'"));
  EXPECT_EQ(list[1].source, page_script_source("internals_bootstrap"));
  EXPECT_EQ(list[2].source, ipc);
  EXPECT_TRUE(contains(list[3].source, "'metadata'"));
  EXPECT_TRUE(contains(list[4].source, "__internal_unstable_listeners_function_id__"));
  EXPECT_EQ(list[5].source, wrapped("path"));
  EXPECT_EQ(list[6].source, wrapped("event"));
  EXPECT_TRUE(list[7].source.starts_with("(function () { "));
  EXPECT_TRUE(list[7].source.ends_with(" })();"));
  EXPECT_TRUE(contains(list[7].source, "data-orvane-drag-region"));
  EXPECT_EQ(list[8].source, wrapped("print"));
  for (const PageScript& script : list) EXPECT_TRUE(script.main_frame_only);
}

TEST(PageScripts, ExtraScriptsKeepTheirFramesAndZoomComesLast) {
  PageScriptOptions options = options_for("linux");
  options.extra = {{"extra_a();", false}, {"extra_b();", true}};
  const std::vector<PageScript> list = assemble(options);

  ASSERT_EQ(list.size(), 12u);
  EXPECT_EQ(list[9].source, "extra_a();");
  EXPECT_FALSE(list[9].main_frame_only);
  EXPECT_EQ(list[10].source, "extra_b();");
  EXPECT_TRUE(list[10].main_frame_only);
  EXPECT_TRUE(contains(list[11].source, "set_webview_zoom"));
  EXPECT_TRUE(list[11].main_frame_only);
}

TEST(PageScripts, ValuesAreWrittenAsLiteralsOrText) {
  PageScriptOptions options = options_for("macos");
  const std::string ipc = render_ipc_script(options.invoke_key, options.os_name);
  EXPECT_TRUE(contains(ipc, R"(const invokeKey = "k\"ey'\\</script>\n";)")) << ipc;
  EXPECT_TRUE(contains(ipc, R"(const osName = "macos";)"));
  EXPECT_TRUE(contains(ipc, R"(const channelFetchCommand = "plugin:__ORVANE_CHANNEL__|fetch";)"));
  EXPECT_TRUE(contains(ipc, "const encodeIpcPayload = // Encodes a payload"));

  const std::vector<PageScript> plain = assemble(options);
  EXPECT_TRUE(contains(plain[3].source, R"(currentWebview: { label: "view\"1" })"));
  EXPECT_FALSE(contains(plain[4].source, "Object.freeze(Object.prototype)"));
  options.freeze_prototype = true;
  EXPECT_TRUE(contains(assemble(options)[4].source, "Object.freeze(Object.prototype);"));

  for (const PageScript& script : plain) {
    EXPECT_FALSE(contains(script.source, "__TEMPLATE_")) << script.source;
    EXPECT_FALSE(contains(script.source, "__RAW_")) << script.source;
  }
  EXPECT_FALSE(contains(relay_script(kHandlerName), "__TEMPLATE_"));
}

TEST(PageScripts, PlatformRows) {
  EXPECT_EQ(os_facts(Os::Linux).script_name, "linux");
  EXPECT_EQ(os_facts(Os::MacOS).script_name, "macos");
#if defined(__linux__)
  EXPECT_EQ(kThisOs, Os::Linux);
  EXPECT_EQ(os_facts(kThisOs).script_name, "linux");
#endif
  for (const Os platform : {Os::Linux, Os::MacOS}) {
    const std::string os(os_facts(platform).script_name);
    const std::vector<PageScript> list = assemble(options_for(os));
    const std::string literal = "const osName = \"" + os + "\";";
    EXPECT_TRUE(contains(list[7].source, literal)) << os;  // drag regions
    EXPECT_TRUE(contains(list[9].source, literal)) << os;  // zoom hotkeys
  }
}

// --- Running the scripts in node ---------------------------------------------------------------

bool have_node() {
  return std::system("node --version >/dev/null 2>&1") == 0;
}

class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "kq-page-scripts-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  fs::path write(const std::string& name, std::string_view text) const {
    const fs::path file = path_ / name;
    std::ofstream(file, std::ios::binary) << text;
    return file;
  }

 private:
  fs::path path_;
};

// Runs a shell command; its exit status, with stdout and stderr in `output`.
int run(const std::string& command, std::string& output) {
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return -1;
  std::array<char, 4096> buffer{};
  while (const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe))
    output.append(buffer.data(), n);
  return pclose(pipe);
}

TEST(PageScripts, EveryScriptIsValidJavaScript) {
  if (!have_node()) GTEST_SKIP() << "node is not installed";
  TempDir dir;
  PageScriptOptions options = options_for("linux");
  options.freeze_prototype = true;
  std::vector<PageScript> list = assemble(options);
  list.push_back({relay_script(kHandlerName), true});
  for (std::size_t i = 0; i < list.size(); ++i) {
    const fs::path file = dir.write("script" + std::to_string(i) + ".js", list[i].source);
    std::string output;
    EXPECT_EQ(run("node --check '" + file.string() + "'", output), 0) << i << ": " << output;
  }
}

// What a channel with callback 21 sends its document: a JSON message, bytes, a message too large to
// be inline, and the end marker.
json::array channel_scripts() {
  const auto view = std::make_shared<testing::FakePort>("main");
  {
    const commands::Channel channel(21, view, std::make_shared<commands::ChannelDataQueue>(),
                                    PageDocument{1, "https://product.example"});
    channel.send(InvokeResponse::Json{R"({"__proto__":{"n":1},"s":"it's"})"});
    channel.send(Bytes{0, 7, 255});
    channel.send(
        InvokeResponse::Json{"\"" + std::string(commands::kInlineChannelJson, 'x') + "\""});
  }
  json::array scripts;
  for (const std::string& script : view->scripts) scripts.emplace_back(script);
  return scripts;
}

TEST(PageScripts, BehaveInAPage) {
  if (!have_node()) GTEST_SKIP() << "node is not installed";
  constexpr std::string_view kPageUrl = "https://product.example/page?q=1";
  constexpr std::string_view kLocal = "orvane://localhost/index.html";
  const std::string origin = page_origin(kPageUrl);
  const fs::path harness = fs::path(__FILE__).parent_path() / "js" / "bootstrap_harness.js";
  TempDir dir;
  for (const Os platform : {Os::Linux, Os::MacOS}) {
    const PageScriptOptions options = options_for(os_facts(platform).script_name);
    json::array scripts;
    for (const PageScript& script : assemble(options)) scripts.emplace_back(script.source);
    // Answers of the message transport for this page's origin, with the texts they carry.
    const std::vector<std::string> answer_texts = {
        R"({"a":[1,2.5,-0,null,true],"b":"x\u2028y"})", R"("\ud800 lone")", "12345678901234567890",
        R"(["it's \\", "\n"])", "\"" + std::string(20000, 'x') + "\""};
    json::array answer_scripts;
    for (const std::string& text : answer_texts)
      answer_scripts.emplace_back(answer_script(origin, 4242, text));
    const json::object setup{
        {"os", options.os_name},
        {"invokeKey", options.invoke_key},
        {"webviewLabel", options.webview_label},
        {"url", kPageUrl},
        {"relayEvent", kRelayEventName},
        {"scripts", std::move(scripts)},
        {"relay", relay_script(kHandlerName)},
        {"handlerName", kHandlerName},
        {"maxPayloadBytes", kMaxPayloadBytes},
        {"relaySeparator", kRelaySeparator},
        {"refusedEvent", kRefusedEventName},
        {"tooLargeText", too_large_text("message")},
        {"notAnObjectText", kNotAnObjectText},
        {"answerBody", kAnswerFunctionBody},
        {"answerEvent", kAnswerEventName},
        {"answerFunction", kAnswerFunction},
        {"answerId", 4242},
        {"answerTexts", json::array(answer_texts.begin(), answer_texts.end())},
        {"answerScripts", std::move(answer_scripts)},
        {"foreignAnswer", answer_script(page_origin(kLocal), 4242, "1")},
        {"answerArguments",
         json::array{json::string(kAnswerIdArgument), json::string(kAnswerJsonArgument)}},
        {"register",
         json::array{listener_registration_script("my-event", 3, EventTarget::any(), 77),
                     listener_registration_script("my-event", 4, EventTarget::window("main"), 78)}},
        {"deliver", event_delivery_script("my-event", R"({"a":[1]})", {{origin, {3, 4, 9}}})},
        {"deliverOther", event_delivery_script("other", "null", {{origin, {3}}})},
        {"deliverLocal", event_delivery_script("my-event", "7", {{page_origin(kLocal), {5}}})},
        {"localUrl", kLocal},
        {"channel", channel_scripts()},
        {"channelFetchCommand", kChannelFetchCommand},
    };
    const fs::path file = dir.write(options.os_name + ".json", json::serialize(setup));
    std::string output;
    EXPECT_EQ(run("node '" + harness.string() + "' '" + file.string() + "'", output), 0)
        << options.os_name << ":\n"
        << output;
  }
}

}  // namespace
}  // namespace kq::bridge
