#include "commands/webview/webview_family.hpp"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <memory>
#include <optional>
#include <string>

#include "base/os.hpp"
#include "bridge/arguments.hpp"
#include "commands/native_call.hpp"
#include "commands/window/window_json.hpp"

namespace kq::commands {

namespace json = boost::json;

constexpr NativeCall<native::Webview>::Kind kWebviewCall{&bridge::CallerWebview::webview_label,
                                                         &Host::webview, "webview not found"};

// One call being answered: its arguments and the web view its "label" names.
class WebviewCall : public NativeCall<native::Webview> {
 public:
  WebviewCall(Host& host, bridge::Invocation& invocation)
      : NativeCall(host, invocation, kWebviewCall) {}

  native::Webview& webview() { return target(); }
};

namespace {

using Call = WebviewCall;
using Handler = bridge::CommandTable<Call>::Handler;
using V = native::Webview;

// A command this platform cannot carry out, after its label has been read and resolved.
Handler unsupported() {
  return [](Call& call) -> json::value {
    call.webview();
    throw runtime_failure(not_supported_here(call.command()));
  };
}

}  // namespace

WebviewFamily::WebviewFamily(Host& host) : host_(host) {}

WebviewCall WebviewFamily::make_call(bridge::Invocation& invocation) {
  return WebviewCall(host_, invocation);
}

const bridge::CommandTable<WebviewCall>& WebviewFamily::table() const {
  static const bridge::CommandTable<WebviewCall> table(
      {
          {"get_all_webviews",
           [](Call& call) -> json::value {
             json::array out;
             for (const auto& [window, label] : call.host().webview_labels())
               out.push_back(json::object{{"window_label", window}, {"label", label}});
             return out;
           }},
          {"webview_position", target_query<Call>([](V& v) { return to_json(v.position()); })},
          {"webview_size", target_query<Call>([](V& v) { return to_json(v.size()); })},

          {"webview_show", target_action<Call>([](V& v) { v.set_visible(true); })},
          {"webview_hide", target_action<Call>([](V& v) { v.set_visible(false); })},
          {"set_webview_focus", target_action<Call>([](V& v) { v.focus(); })},
          {"print", target_action<Call>([](V& v) { v.print(); })},
          // Answered once the data is gone.
          {"clear_all_browsing_data",
           [](Call& call) -> json::value {
             call.webview().clear_browsing_data([answer = call.answer_later()] {
               answer.resolve(bridge::InvokeResponse::ok_value(nullptr));
             });
             return nullptr;
           }},
          {"set_webview_zoom",
           [](Call& call) -> json::value {
             call.label();
             const double factor = call.args().required<double>("value");
             call.webview().set_zoom(factor);
             return nullptr;
           }},
          {"reparent",
           [](Call& call) -> json::value {
             call.label();
             const auto window = call.args().required<std::string>("window");
             call.webview();
             if (!call.host().window(window)) throw Failure("window not found");
             // Every web view here is the whole content of the window made together with it.
             throw Failure("cannot reparent when using a WebviewWindow");
           }},

          // The web view always fills its window.
          {"webview_close", unsupported()},
          {"set_webview_position", unsupported()},
          {"set_webview_size", unsupported()},
          {"set_webview_background_color", unsupported()},
          {"set_webview_auto_resize", unsupported()},
          {"create_webview_window",
           [](Call& call) -> json::value {
             call.args().required_value("options");
             throw runtime_failure(not_supported_here("create_webview_window"));
           }},
          {"create_webview",
           [](Call&) -> json::value {
             throw Failure("create_webview is not available in this build");
           }},

          // --- Not offered by this build ---
          {"internal_toggle_devtools", nullptr},
      },
      bridge::Thread::Main);
  return table;
}

}  // namespace kq::commands

template class kq::bridge::TableFamily<kq::commands::WebviewCall>;
