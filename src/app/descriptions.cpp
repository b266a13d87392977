/*
 * Turns a window record from the configuration into the plain descriptions that the platform
 * builds a window and a web view from. Nothing native is created here: the caller checks the
 * label, resolves the URL, asks for both descriptions and adds the web view's callbacks itself.
 */
#include "app/descriptions.hpp"

#include <boost/url/parse.hpp>

#include "base/failure.hpp"
#include "bridge/page_scripts.hpp"

namespace kq::app {

// Accepts ASCII letters and digits plus four signs: `main-2` passes, `my window` fails at the
// space. An empty label passes, as the loop finds nothing to refuse.
bool is_valid_label(std::string_view label) {
  for (char c : label) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '/' || c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

std::string resolve_window_url(const std::string& url, const std::string& app_url) {
  // What parses as an absolute URI is used unchanged, except for data URLs; the rest is treated as
  // a path inside the app.
  if (auto parsed = boost::urls::parse_absolute_uri(url)) {
    if (parsed->scheme() == "data")
      throw Failure("invalid window url: data URLs are not supported in this build");
    return url;
  }
  std::string path = url;
  // The start page maps to app_url itself, with no file name added.
  if (path == "index.html" || path == "/index.html" || path.empty()) return app_url;
  while (!path.empty() && path.front() == '/') path.erase(0, 1);
  std::string base = app_url;
  if (base.empty() || base.back() != '/') base += '/';
  return base + path;
}

native::WindowDescription window_description(const config::WindowConfig& record,
                                             const std::optional<native::Monitor>& primary) {
  native::WindowDescription desc;
  desc.label = record.label;
  desc.title = record.title;
  desc.inner_size = {record.width, record.height};
  native::SizeConstraints constraints;
  // One given side is enough to set a limit; the other becomes 0, so a lone min_width of 400 gives
  // 400 by 0. For the maximum below, the open side becomes 1e9.
  if (record.min_width || record.min_height)
    constraints.min =
        native::LogicalSize{record.min_width.value_or(0), record.min_height.value_or(0)};
  if (record.max_width || record.max_height)
    constraints.max =
        native::LogicalSize{record.max_width.value_or(1e9), record.max_height.value_or(1e9)};
  desc.min_size = constraints.min;
  desc.max_size = constraints.max;
  // Clamped before centring, which must work from the size the window will really have.
  desc.inner_size = native::clamp_size(desc.inner_size, constraints);
  // Both coordinates are needed; x alone leaves the position unset. Centring overrides them, but
  // only when a primary monitor is known.
  if (record.x && record.y) desc.position = native::LogicalPosition{*record.x, *record.y};
  if (record.center && primary)
    desc.position = native::centered_position(*primary, desc.inner_size, constraints);
  desc.resizable = record.resizable;
  desc.maximizable = record.maximizable;
  desc.minimizable = record.minimizable;
  desc.closable = record.closable;
  desc.decorations = record.decorations;
  desc.visible = record.visible;
  desc.focus = record.focus;
  desc.maximized = record.maximized;
  desc.fullscreen = record.fullscreen;
  desc.always_on_top = record.always_on_top;
  return desc;
}

native::WebviewDescription webview_description(const config::WindowConfig& record,
                                               const std::string& url, const PageSettings& page) {
  native::WebviewDescription desc;
  desc.label = record.label;
  desc.url = url;
  desc.user_agent = record.user_agent;
  desc.incognito = record.incognito;
  desc.javascript_disabled = record.javascript_disabled;
  desc.visible = record.visible;
  desc.focus = record.focus;

  bridge::PageScriptOptions options;
  options.invoke_key = page.invoke_key;
  options.os_name = page.os_name;
  options.window_label = record.label;
  // The same label as the window's, matching how create_window() registers the pair.
  options.webview_label = record.label;
  options.freeze_prototype = page.freeze_prototype;
  options.zoom_hotkeys = record.zoom_hotkeys_enabled;
  // The ready-made ipc_script is passed in, so it isn't rendered again for each web view.
  for (const bridge::PageScript& script : bridge::assemble_page_scripts(options, page.ipc_script))
    desc.scripts.push_back({script.source, script.main_frame_only});
  desc.bridge_relay_script = bridge::relay_script(native::kMessageHandlerName);
  return desc;
}

}  // namespace kq::app
