// Event names and targets, the host's listener records, the scripts it evaluates in pages, and the
// event family's commands.
#include "commands/event/event_bus.hpp"

#include <gtest/gtest.h>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "commands/event/event_family.hpp"
#include "unit/bridge/fake_webviews.hpp"

namespace kq::commands {
namespace {

using namespace kq::bridge;

namespace json = boost::json;

using testing::FakeDirectory;
using testing::FakePort;

// Its origin is kLocalOrigin, which delivery() relies on: a listener registered with the default
// page is expected in the script block for that origin.
constexpr std::string_view kLocalPage = "orvane://localhost/index.html";
constexpr std::string_view kLocalOrigin = "orvane://localhost";

// Registers a page listener and returns its id (or the error text).
std::variant<std::uint32_t, std::string> listen(EventBus& bus, WebviewPort& view,
                                                const std::string& name, EventTarget target,
                                                std::uint32_t handler = 1,
                                                std::string_view page = kLocalPage) {
  // Holds an error text until the bus answers, so a callback that is not called before listen
  // returns shows up as a failure instead of as an id.
  std::variant<std::uint32_t, std::string> out = std::string("no answer");
  bus.listen(view, page, name, std::move(target), handler,
             [&](auto result) { out = std::move(result); });
  return out;
}

std::uint32_t listen_ok(EventBus& bus, WebviewPort& view, const std::string& name,
                        EventTarget target = EventTarget::any(),
                        std::string_view page = kLocalPage) {
  auto result = listen(bus, view, name, std::move(target), 1, page);
  if (auto* error = std::get_if<std::string>(&result)) ADD_FAILURE() << *error;
  // The 0 returned after a failure is also a valid id; the recorded test failure is what tells the
  // two apart.
  return std::get_if<std::uint32_t>(&result) ? std::get<std::uint32_t>(result) : 0;
}

// The delivery script for listeners of the local page.
std::string delivery(std::string_view name, std::string_view payload,
                     const std::vector<std::uint32_t>& ids) {
  return event_delivery_script(name, payload, {{std::string(kLocalOrigin), ids}});
}

// --- Names and targets -------------------------------------------------------------------------

TEST(EventName, Validity) {
  // Names are judged by decoded characters, so malformed UTF-8 fails whatever it might stand for.
  // Letters and digits of other scripts pass. Being a combining mark does not decide it: the
  // Devanagari vowel sign and anusvara pass, the accent U+0301 does not.
  const std::pair<std::string_view, bool> cases[] = {
      {"", true},
      {"orvane://window-created", true},
      {"Az09-/:_", true},
      {"caf\u00e9", true},                 // Latin letter
      {"\u65e5\u672c", true},              // Han
      {"\u0939\u093f\u0902", true},        // Devanagari letter with vowel sign and anusvara
      {"\u0663\u00b2\u00bd\u2165", true},  // Arabic-Indic digit, superscript two, one half, Ⅵ
      {"\U0001D400", true},                // mathematical bold capital A
      {"a b", false},
      {"a.b", false},
      {"a'b", false},
      {"a\"b", false},
      {"a\\b", false},
      {"a\nb", false},
      {"\u00a0", false},            // no-break space
      {"\u2028", false},            // line separator
      {"\u0301", false},            // combining accent, not part of a letter
      {"\U0001F600", false},        // emoji
      {"\xC3", false},              // truncated
      {"\xC0\xAF", false},          // overlong "/"
      {"\xED\xA0\x80", false},      // surrogate
      {"\xF4\x90\x80\x80", false},  // past U+10FFFF
      {"\x80", false},
  };
  for (const auto& [name, valid] : cases) EXPECT_EQ(is_valid_event_name(name), valid) << name;
}

TEST(EventTarget, ReadsAndWritesTheTaggedForms) {
  const std::pair<std::string_view, EventTarget> cases[] = {
      {R"({"kind":"Any"})", EventTarget::any()},
      {R"({"kind":"App"})", EventTarget::app()},
      {R"({"kind":"AnyLabel","label":"main"})", EventTarget::any_label("main")},
      {R"({"kind":"Window","label":""})", EventTarget::window("")},
      {R"({"kind":"Webview","label":"w"})", EventTarget::webview("w")},
      {R"({"kind":"WebviewWindow","label":"w"})", EventTarget::webview_window("w")},
  };
  for (const auto& [text, target] : cases) {
    const auto read = EventTarget::from_json(json::parse(text));
    ASSERT_TRUE(std::holds_alternative<EventTarget>(read)) << text;
    EXPECT_EQ(std::get<EventTarget>(read), target) << text;
    // Compares the exact text, so `kind` has to be written before `label`, and the kinds without a
    // label must not write one. An empty label is still written.
    EXPECT_EQ(json::serialize(target.to_json()), text);
  }
  // Members a kind does not have are ignored.
  const auto app = EventTarget::from_json(json::parse(R"({"kind":"App","label":"x","y":1})"));
  EXPECT_EQ(std::get<EventTarget>(app), EventTarget::app());
}

TEST(EventTarget, MalformedTargets) {
  // Kinds are matched case-sensitively, hence `any` is an unknown variant. A null label is
  // reported as a wrong type, not as a missing field, and a bare string is refused even when it
  // spells a valid kind.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"({})", "missing field `kind`"},
      {R"({"label":"main"})", "missing field `kind`"},
      {R"({"kind":"Nope"})",
       "unknown variant `Nope`, expected one of `Any`, `AnyLabel`, `App`, `Window`, `Webview`, "
       "`WebviewWindow`"},
      {R"({"kind":"any"})",
       "unknown variant `any`, expected one of `Any`, `AnyLabel`, `App`, `Window`, `Webview`, "
       "`WebviewWindow`"},
      {R"({"kind":"Window"})", "missing field `label`"},
      {R"({"kind":"Webview","label":null})", "invalid type: null, expected a string"},
      {R"({"kind":5})", "invalid type: integer `5`, expected a string"},
      {R"("Any")", "invalid type: string \"Any\", expected a map"},
      {R"(null)", "invalid type: null, expected a map"},
  };
  for (const auto& [text, reason] : cases) {
    const auto read = EventTarget::from_json(json::parse(text));
    ASSERT_TRUE(std::holds_alternative<std::string>(read)) << text;
    EXPECT_EQ(std::get<std::string>(read), reason);
  }
}

TEST(EventTarget, WindowEventsReachAnyAndTheListenersOnThatWindow) {
  // For each listener target: whether an event of window "main"'s own reaches it, and whether it
  // listens on "main" itself.
  const std::tuple<EventTarget, bool, bool> cases[] = {
      {EventTarget::any(), true, false},
      {EventTarget::window("main"), true, true},
      {EventTarget::webview_window("main"), true, true},
      {EventTarget::any_label("main"), false, false},
      {EventTarget::webview("main"), false, false},
      {EventTarget::app(), false, false},
      {EventTarget::window("other"), false, false},
      {EventTarget::webview_window("Main"), false, false},
      {EventTarget::window(""), false, false},
  };
  // The two predicates differ for Any alone, which hears the window's events without listening on
  // that window. Labels compare case-sensitively, and an AnyLabel listener is left out even when
  // its label matches.
  for (const auto& [listener, reaches, on_window] : cases) {
    EXPECT_EQ(window_event_reaches("main", listener), reaches)
        << json::serialize(listener.to_json());
    EXPECT_EQ(listens_on_window("main", listener), on_window)
        << json::serialize(listener.to_json());
  }
}

// --- The bus -------------------------------------------------------------------------------------

class EventBusTest : public ::testing::Test {
 protected:
  // Declared before the bus, which is built from it, and before the two references into it.
  // Members are initialised in this order, so moving the directory down would hand out an object
  // that does not exist yet.
  FakeDirectory views;
  EventBus bus{views};
  FakePort& main = views.add("main");
  FakePort& other = views.add("other");
};

TEST_F(EventBusTest, RegistrationScriptAndAnswer) {
  EXPECT_EQ(std::get<std::uint32_t>(listen(bus, main, "my-event", EventTarget::window("main"), 42)),
            0u);
  ASSERT_EQ(main.scripts.size(), 1u);
  // The name and the target are written as JSON, followed by the id the bus assigned and the
  // page's own handler number. The optional calls make the script do nothing in a page that lacks
  // the function.
  EXPECT_EQ(main.scripts[0],
            "window.__ORVANE_INTERNALS__?.registerListener?.(\"my-event\", 0, "
            "{\"kind\":\"Window\",\"label\":\"main\"}, 42)");
}

// Neither the web view nor the event name restarts the count, so an id identifies one listener
// across the whole bus.
TEST_F(EventBusTest, IdsComeFromOneCounterForEveryWebviewAndEvent) {
  EXPECT_EQ(listen_ok(bus, main, "e"), 0u);
  EXPECT_EQ(listen_ok(bus, main, "e"), 1u);
  EXPECT_EQ(listen_ok(bus, other, "f"), 2u);
  EXPECT_EQ(listen_ok(bus, other, "e"), 3u);
  EXPECT_EQ(listen_ok(bus, main, "e"), 4u);
}

TEST_F(EventBusTest, DeliveryCallPerWebview) {
  listen_ok(bus, main, "e");
  listen_ok(bus, main, "e");
  listen_ok(bus, other, "e");
  listen_ok(bus, other, "unrelated");
  // Drops the registration scripts, so that the comparisons below see the deliveries alone.
  main.scripts.clear();
  other.scripts.clear();

  bool succeeded = false;
  bus.emit("e", json::parse(R"({"a":"it's"})"), [&](auto error) { succeeded = !error; });
  EXPECT_TRUE(succeeded);
  // The payload stands in the script as a JSON expression and not inside a quoted string, so its
  // apostrophe needs no escape. Both listeners of this web view share one call, with ids 0 and 1;
  // the listener of another event, id 3, appears in neither web view's script.
  EXPECT_EQ(main.scripts,
            std::vector<std::string>{
                "if (location.protocol + '//' + location.host === \"orvane://localhost\") "
                "{window.__internal_unstable_listeners_function_id__?.("
                "{\"event\":\"e\",\"payload\":{\"a\":\"it's\"}}, [0,1])\n}"});
  EXPECT_EQ(other.scripts, std::vector<std::string>{delivery("e", R"({"a":"it's"})", {2})});

  // The completion callback may be left out.
  bus.emit("e", nullptr);
  EXPECT_EQ(main.scripts.back(), delivery("e", "null", {0, 1}));
}

TEST_F(EventBusTest, TargetTable) {
  // One listener of each of these targets, all in "main", with ids 0 to 7.
  const EventTarget listeners[] = {
      EventTarget::any(),           EventTarget::any_label("main"),
      EventTarget::app(),           EventTarget::window("main"),
      EventTarget::webview("main"), EventTarget::webview_window("main"),
      EventTarget::window("other"), EventTarget::any_label("other"),
  };
  // For each emitted target, which of those listeners receive it ('x').
  const std::pair<EventTarget, std::string_view> table[] = {
      {EventTarget::any(), "xxxxxxxx"},
      {EventTarget::any_label("main"), "xx.xxx.."},
      {EventTarget::app(), "x.x....."},
      {EventTarget::window("main"), "xx.x...."},
      {EventTarget::webview("main"), "xx..x..."},
      {EventTarget::webview_window("main"), "xx...x.."},
      {EventTarget::window("other"), "x.....xx"},
      {EventTarget::webview("other"), "x......x"},
      {EventTarget::any_label("nobody"), "x......."},
  };
  // Registration order gives each listener its array index as id, which lets the table's columns
  // serve as ids.
  for (const EventTarget& target : listeners) listen_ok(bus, main, "e", target);
  for (const auto& [emitted, receivers] : table) {
    // Collects the ids expected in the script: for the emitted AnyLabel `main`, the row `xx.xxx..`
    // gives 0, 1, 3, 4 and 5.
    std::vector<std::uint32_t> ids;
    for (std::uint32_t id = 0; id < receivers.size(); ++id) {
      // Checks the predicate by itself before the bus is asked, so a failure shows whether the
      // matching rule or the delivery is wrong.
      EXPECT_EQ(target_receives(emitted, listeners[id]), receivers[id] == 'x')
          << json::serialize(emitted.to_json()) << " to listener " << id;
      if (receivers[id] == 'x') ids.push_back(id);
    }
    bus.emit_to(emitted, "e", 1);
    EXPECT_EQ(main.scripts.back(), delivery("e", "1", ids)) << json::serialize(emitted.to_json());
  }
  // A window's own events: the listeners of Any and those on that window itself.
  bus.emit_to_window("main", "e", 1);
  // Differs from emitting to the Window target `main`, which reaches 0, 1 and 3: here the AnyLabel
  // listener 1 is left out and the WebviewWindow listener 5 is included.
  EXPECT_EQ(main.scripts.back(), delivery("e", "1", {0, 3, 5}));
  bus.emit_to_window("other", "e", 1);
  EXPECT_EQ(main.scripts.back(), delivery("e", "1", {0, 6}));
}

// A call is made wherever the event name has a record, even when the target matches none of them
// and the id list is empty. The other web view has no record of this name and gets no script.
TEST_F(EventBusTest, WebviewWithoutMatchingListenersStillGetsACall) {
  listen_ok(bus, main, "e", EventTarget::window("main"));
  bus.emit_to(EventTarget::app(), "e", nullptr);
  EXPECT_EQ(main.scripts.back(), delivery("e", "null", {}));
  EXPECT_TRUE(other.scripts.empty());
}

TEST_F(EventBusTest, UnlistenForgetsTheRecordInEveryWebview) {
  const std::uint32_t kept = listen_ok(bus, main, "e");
  const std::uint32_t removed = listen_ok(bus, main, "e");
  listen_ok(bus, other, "e");
  bus.unlisten("e", removed);
  // Id 2 is the listener in the other web view; unlisten takes no web view, so the name and the id
  // are enough to find it.
  bus.unlisten("e", 2);
  // The id exists but belongs to another event name, so the record stays, as the delivery to
  // `kept` below shows.
  bus.unlisten("unknown", kept);
  main.scripts.clear();
  other.scripts.clear();

  bus.emit("e", nullptr);
  EXPECT_EQ(main.scripts, std::vector<std::string>{delivery("e", "null", {kept})});
  EXPECT_TRUE(other.scripts.empty()) << "a web view whose last record went gets no call";

  bus.unlisten("e", kept);
  // Starts as false to prove that the callback runs, and reports success, even when there is
  // nobody to deliver to.
  bool succeeded = false;
  bus.emit("e", nullptr, [&](auto error) { succeeded = !error; });
  EXPECT_EQ(main.scripts.size(), 1u) << "no listeners anywhere: nothing evaluated";
  EXPECT_TRUE(succeeded);
}

TEST_F(EventBusTest, RefusedEvaluations) {
  // Makes the port refuse evaluations. The script was already handed over by then, so it counts
  // among the two scripts expected below.
  main.failure = "page gone";
  EXPECT_EQ(std::get<std::string>(listen(bus, main, "e", EventTarget::any())), "page gone");
  main.failure.reset();
  EXPECT_EQ(listen_ok(bus, main, "e"), 1u) << "the refused listen used id 0";
  EXPECT_EQ(main.scripts.size(), 2u);

  listen_ok(bus, other, "e");
  other.failure = "other gone";
  std::optional<std::string> error;
  // One web view's failure becomes the result of the whole emit, yet the others still get their
  // call. The ids in main are {1}, which shows that the refused listen left no record for id 0.
  bus.emit("e", nullptr, [&](auto e) { error = e; });
  EXPECT_EQ(error, "other gone");
  EXPECT_EQ(main.scripts.back(), delivery("e", "null", {1})) << "the call was made in main";
}

TEST_F(EventBusTest, AListenerHearsItsOwnEventUntilUnlistened) {
  const std::uint32_t id = listen_ok(bus, main, "e");
  main.scripts.clear();
  bus.emit("e", json::parse("[1]"));
  // An Any listener also receives events aimed at some other target, here a window label that no
  // listener names. The event `f` that follows adds no script, since nothing listens for it.
  bus.emit_to(EventTarget::window("x"), "e", nullptr);
  bus.emit("f", nullptr);
  bus.unlisten("e", id);
  bus.emit("e", nullptr);
  EXPECT_EQ(main.scripts,
            (std::vector<std::string>{delivery("e", "[1]", {id}), delivery("e", "null", {id})}));
  EXPECT_TRUE(other.scripts.empty());
}

// --- Origins ------------------------------------------------------------------------------------

TEST(PageOrigin, IsWhatThePageReadsFromItsLocation) {
  // The result has to equal what the delivery script computes from the page's location. Scheme and
  // host are therefore lower-cased, user information is dropped, and a port is kept only when it
  // is not the scheme's default: 443 goes for https, 8443 stays.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"orvane://localhost/index.html?q=1#f", "orvane://localhost"},
      {"orvane://localhost", "orvane://localhost"},
      {"ORVANE://localhost/", "orvane://localhost"},
      {"https://Other.Example/a", "https://other.example"},
      {"https://other.example:443/", "https://other.example"},
      {"https://other.example:8443/", "https://other.example:8443"},
      {"http://localhost:1420/", "http://localhost:1420"},
      {"http://user:pw@a.example:80/x", "http://a.example"},
      {"http://[::1]:8080/", "http://[::1]:8080"},
      // No host: an origin no page has.
      {"about:blank", ""},
      {"file:///home/a.html", ""},
      {"null", ""},
      {"", ""},
  };
  for (const auto& [url, origin] : cases) EXPECT_EQ(page_origin(url), origin) << url;
}

TEST(EventDelivery, ScriptChoosesTheIdsByTheDocumentsOwnOrigin) {
  // Each origin gets its own `if` block with the full event object and its own ids. A document
  // runs the block whose origin equals its own, so ids registered by another origin are not used
  // there.
  EXPECT_EQ(event_delivery_script("e", R"({"p":1})",
                                  {{"https://a.example", {}}, {"orvane://localhost", {0, 2}}}),
            "if (location.protocol + '//' + location.host === \"https://a.example\") "
            "{window.__internal_unstable_listeners_function_id__?.("
            "{\"event\":\"e\",\"payload\":{\"p\":1}}, [])\n}"
            "if (location.protocol + '//' + location.host === \"orvane://localhost\") "
            "{window.__internal_unstable_listeners_function_id__?.("
            "{\"event\":\"e\",\"payload\":{\"p\":1}}, [0,2])\n}");
  // An origin is written as a string literal whatever it holds.
  const std::string odd = event_delivery_script("e", "1", {{"a\"b\\", {1}}});
  // The quote and the backslash are escaped, so the origin cannot end its string literal early.
  EXPECT_NE(odd.find(R"(location.host === "a\"b\\") {)"), std::string::npos) << odd;
}

TEST_F(EventBusTest, ListenersAreDeliveredToTheOriginThatRegisteredThem) {
  const std::string name = "orvane://resize";
  // A listener of the local page, one of a remote page the web view navigated to, then another of
  // the local page after it navigated back.
  EXPECT_EQ(listen_ok(bus, main, name, EventTarget::any(), kLocalPage), 0u);
  // The same web view registers this one from another origin. It takes the next id of the shared
  // counter but is grouped apart from ids 0 and 2.
  EXPECT_EQ(listen_ok(bus, main, name, EventTarget::window("main"), "https://other.example/p"), 1u);
  EXPECT_EQ(listen_ok(bus, main, name, EventTarget::any(), "orvane://localhost/other.html"), 2u);
  bus.emit(name, json::parse("[1]"));
  // The remote origin's block comes first although the local page registered first, so the
  // expected script does not follow registration order.
  EXPECT_EQ(main.scripts.back(),
            event_delivery_script(
                name, "[1]", {{"https://other.example", {1}}, {"orvane://localhost", {0, 2}}}));
  // The remote page's only listener is not meant for this event: its origin is still named, with
  // no ids, as a document of the local origin would be.
  bus.emit_to(EventTarget::window("other"), name, nullptr);
  // The event is aimed at window `other`: the two Any listeners of the local page, 0 and 2,
  // receive it, while listener 1 on window `main` does not.
  EXPECT_EQ(main.scripts.back(),
            event_delivery_script(name, "null",
                                  {{"https://other.example", {}}, {"orvane://localhost", {0, 2}}}));
  // A listener registered from a page without a host is delivered nowhere.
  listen_ok(bus, other, name, EventTarget::any(), "about:blank");
  bus.emit(name, nullptr);
  // The page's origin came out empty, so id 3 is filed under an empty text. The script compares
  // protocol + '//' + host, which contains at least the slashes, and so no document matches.
  EXPECT_EQ(other.scripts.back(), event_delivery_script(name, "null", {{"", {3}}}));
}

TEST_F(EventBusTest, WindowListenerCountsOnlyWhileItsOriginIsShown) {
  const std::string name = "orvane://close-requested";
  listen_ok(bus, main, name, EventTarget::window("main"), kLocalPage);
  // The record stays in place throughout; the page shown decides whether it counts. Origins are
  // compared whole, so a host that merely begins with `localhost` does not match.
  const std::pair<std::optional<std::string>, bool> cases[] = {
      {std::nullopt, true},  // the web view cannot tell: the record counts
      {"orvane://localhost/other.html", true},
      {"orvane://localhost", true},
      {"https://other.example/", false},
      {"orvane://localhost.other.example/", false},
      {"about:blank", false},
  };
  for (const auto& [shown, listening] : cases) {
    main.shown = shown;
    EXPECT_EQ(bus.has_window_listener(name, "main"), listening) << shown.value_or("<unknown>");
  }
  main.shown = "https://other.example/";
  // The local page's record still does not count here. This second one does, because its origin is
  // the one now shown.
  listen_ok(bus, main, name, EventTarget::window("main"), "https://other.example/x");
  EXPECT_TRUE(bus.has_window_listener(name, "main"));
  EXPECT_FALSE(bus.has_window_listener(name, "other"));
  EXPECT_FALSE(bus.has_window_listener("orvane://other", "main"));
  // Listeners of every window, or of no window, do not listen on one.
  listen_ok(bus, other, "orvane://other", EventTarget::any(), "https://other.example/x");
  listen_ok(bus, other, "orvane://other", EventTarget::any_label("main"),
            "https://other.example/x");
  EXPECT_FALSE(bus.has_window_listener("orvane://other", "main"));
  // A listener on the window in another of its web views counts.
  listen_ok(bus, other, "orvane://other", EventTarget::webview_window("main"), kLocalPage);
  // The web view that registered the listener is `other`, while the window asked about is `main`:
  // the listener's target decides, not where it was registered.
  EXPECT_TRUE(bus.has_window_listener("orvane://other", "main"));
  // The listeners of a web view that is gone reach nobody.
  views.remove("main");
  // No listener was removed. The answer changes because the directory no longer holds the web view
  // whose records these are.
  EXPECT_FALSE(bus.has_window_listener(name, "main"));
}

TEST_F(EventBusTest, InvalidNamesReachNoPage) {
  // The quotes, parentheses and spaces are outside the characters a name may have, so the bus
  // answers with the error and evaluates nothing.
  EXPECT_EQ(std::get<std::string>(listen(bus, main, "x'); alert(1); ('", EventTarget::any())),
            kInvalidEventNameMessage);
  std::optional<std::string> error;
  bus.emit("a b", nullptr, [&](auto e) { error = e; });
  EXPECT_EQ(error, kInvalidEventNameMessage);
  EXPECT_TRUE(main.scripts.empty());
  // The name is checked before an id is assigned, unlike a refused evaluation, which does use one
  // up.
  EXPECT_EQ(listen_ok(bus, main, "e"), 0u) << "no id was taken";
}

// --- The command family --------------------------------------------------------------------------

class EventFamilyTest : public EventBusTest {
 protected:
  // The answer to one call from the web view "main": "ok <json>" or "error <json>".
  std::string call(const std::string& command, std::string_view payload,
                   const std::string& caller = "main", std::string_view page = kLocalPage) {
    // Remains as the answer if the family does not resolve the call before invoke returns, or
    // resolves it with something other than JSON or an error.
    std::string answer = "no answer";
    Invocation invocation;
    invocation.command = command;
    invocation.request.cmd = "plugin:event|" + command;
    invocation.request.url = page;
    invocation.request.body = json::parse(payload);
    invocation.caller = {caller, caller};
    invocation.resolver = Resolver([&](InvokeResponse response) {
      if (const auto* ok = std::get_if<InvokeResponse::Json>(&response.result))
        answer = "ok " + ok->text;
      else if (const auto* error = std::get_if<InvokeResponse::Error>(&response.result))
        answer = "error " + json::serialize(error->value);
    });
    family.invoke(std::move(invocation));
    return answer;
  }

  // Works on the fixture's own bus and directory, which the base class has already built, so the
  // tests can follow a command's effect in the ports' scripts.
  EventFamily family{bus, views};
};

TEST_F(EventFamilyTest, Commands) {
  EXPECT_EQ(family.name(), "event");
  for (const char* command : {"listen", "unlisten", "emit", "emit_to"})
    EXPECT_TRUE(family.has_command(command)) << command;
  EXPECT_FALSE(family.has_command("once"));

  // An empty event name is valid and takes id 0, which is why the listener for `e` gets 1.
  EXPECT_EQ(call("listen", R"({"event":"","target":{"kind":"Any"},"handler":9})"), "ok 0");
  EXPECT_EQ(
      call("listen", R"({"event":"e","target":{"kind":"Window","label":"main"},"handler":9})"),
      "ok 1");
  // A missing payload is delivered as null, the same as the explicit null sent further down.
  EXPECT_EQ(call("emit", R"({"event":"e"})"), "ok null");
  EXPECT_EQ(main.scripts.back(), delivery("e", "null", {1}));
  EXPECT_EQ(call("emit_to", R"({"target":{"kind":"App"},"event":"e","payload":{"p":2}})"),
            "ok null");
  EXPECT_EQ(main.scripts.back(), delivery("e", R"({"p":2})", {}));
  // Removes the last listener for `e`, so the emit that follows succeeds without evaluating a
  // script; the count taken next proves it.
  EXPECT_EQ(call("unlisten", R"({"event":"e","eventId":1})"), "ok null");
  const std::size_t evaluated = main.scripts.size();
  EXPECT_EQ(call("emit", R"({"event":"e","payload":null})"), "ok null");
  EXPECT_EQ(main.scripts.size(), evaluated);

  // A listener is recorded with the origin of the page that called.
  EXPECT_EQ(call("listen", R"({"event":"e","target":{"kind":"Any"},"handler":3})", "main",
                 "https://other.example/page"),
            "ok 2");
  EXPECT_EQ(call("emit", R"({"event":"e"})"), "ok null");
  EXPECT_EQ(main.scripts.back(),
            event_delivery_script("e", "null", {{"https://other.example", {2}}}));

  // The caller is looked up in the directory by label, and no web view named `gone` was added to
  // it.
  EXPECT_EQ(call("listen", R"({"event":"e","target":{"kind":"Any"},"handler":1})", "gone"),
            "error \"failed to acquire webview reference\"");
  main.failure = "refused";
  EXPECT_EQ(call("listen", R"({"event":"e","target":{"kind":"Any"},"handler":1})"),
            "error \"refused\"");
}

TEST_F(EventFamilyTest, ArgumentErrors) {
  const std::string name_rule = std::string(kInvalidEventNameMessage);
  // Arguments are read one after another and the first bad one is reported: the second row also
  // has a malformed target, but the error names `event`. In the same way a missing handler is
  // noticed only once event and target have been read.
  const std::tuple<std::string, std::string_view, std::string> cases[] = {
      {"listen", "{}", "event` for command `listen`: command listen missing required key event"},
      {"listen", R"({"event":"a b","target":5})", "event` for command `listen`: " + name_rule},
      {"listen", R"({"event":7})",
       "event` for command `listen`: invalid type: integer `7`, "
       "expected a string"},
      {"listen", R"({"event":"e","target":{"kind":"Window"}})",
       "target` for command `listen`: missing field `label`"},
      {"listen", R"({"event":"e","target":{"kind":"Any"}})",
       "handler` for command `listen`: command listen missing required key handler"},
      {"unlisten", R"({"event":"e","eventId":-1})",
       "eventId` for command `unlisten`: invalid value: integer `-1`, expected u32"},
      {"emit", R"({"event":"e.f"})", "event` for command `emit`: " + name_rule},
      {"emit_to", R"({"event":"e"})",
       "target` for command `emit_to`: command emit_to missing required key target"},
  };
  // The tables leave out the opening shared by all these messages. Serialising the whole text as a
  // JSON string applies the same escaping as call() does to the actual error.
  for (const auto& [command, payload, reason] : cases)
    EXPECT_EQ(call(command, payload),
              "error " + json::serialize(json::string("invalid args `" + reason)))
        << payload;
  // Arguments are checked before a page is touched, so none of these calls leaves a script behind.
  EXPECT_TRUE(main.scripts.empty());
}

}  // namespace
}  // namespace kq::commands
