#include "commands/webview/webview_family.hpp"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <memory>
#include <optional>
#include <string>

#include "base/os.hpp"
#include "bridge/arguments.hpp"
#include "commands/target.hpp"
#include "commands/window/window_json.hpp"

namespace kq::commands {

namespace json = boost::json;

namespace {

using bridge::command;
using bridge::required;
using Call = HostCall;
using V = native::Webview;

// A command this platform cannot carry out, after its label has been read and resolved.
void unsupported(Call& call, V&) {
  throw runtime_failure(not_supported_here(call.command()));
}

}  // namespace

const bridge::CommandTable<HostCall>& WebviewFamily::table() const {
  static const bridge::CommandTable<HostCall> table(
      {
          command("get_all_webviews").answers([](Call& call) {
            json::array out;
            for (const auto& [window, label] : call.host().webview_labels())
              out.push_back(json::object{{"window_label", window}, {"label", label}});
            return out;
          }),
          command("webview_position", kWebview).answers([](Call&, V& v) {
            return to_json(v.position());
          }),
          command("webview_size", kWebview).answers([](Call&, V& v) { return to_json(v.size()); }),

          command("webview_show", kWebview).answers([](Call&, V& v) { v.set_visible(true); }),
          command("webview_hide", kWebview).answers([](Call&, V& v) { v.set_visible(false); }),
          command("set_webview_focus", kWebview).answers([](Call&, V& v) { v.focus(); }),
          command("print", kWebview).answers([](Call&, V& v) { v.print(); }),
          // Answered once the data is gone.
          command("clear_all_browsing_data", kWebview).answers([](Call& call, V& v) {
            v.clear_browsing_data([answer = call.answer_later()] {
              answer.resolve(bridge::InvokeResponse::ok_value(nullptr));
            });
          }),
          command("set_webview_zoom", kWebview, required<double>("value"))
              .answers([](Call&, V& v, double factor) { v.set_zoom(factor); }),
          command("reparent", kWebview, required<std::string>("window"))
              .answers([](Call& call, V&, const std::string& window) {
                if (!call.host().window(window)) throw Failure("window not found");
                // Every web view here is the whole content of the window made together with it.
                throw Failure("cannot reparent when using a WebviewWindow");
              }),

          // The web view always fills its window.
          command("webview_close", kWebview).answers(unsupported),
          command("set_webview_position", kWebview).answers(unsupported),
          command("set_webview_size", kWebview).answers(unsupported),
          command("set_webview_background_color", kWebview).answers(unsupported),
          command("set_webview_auto_resize", kWebview).answers(unsupported),
          command("create_webview_window", bridge::required_value("options"))
              .answers([](Call&, const json::value&) {
                throw runtime_failure(not_supported_here("create_webview_window"));
              }),
          command("create_webview").answers([](Call&) {
            throw Failure("create_webview is not available in this build");
          }),

          // --- Not offered by this build ---
          {"internal_toggle_devtools", nullptr},
      },
      bridge::Thread::Main);
  return table;
}

}  // namespace kq::commands
