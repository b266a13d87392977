// A host without a display for the command families' tests: a fake platform with fake windows and
// web views whose state the tests set and read, and scripts recorded instead of evaluated.
#pragma once

#include <boost/json.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "commands/host.hpp"
#include "config/packaged_context.hpp"
#include "unit/bridge/fake_webviews.hpp"

namespace kq::commands::testing {

// Keeps its state in public fields that a test sets before a call and reads after it. Callbacks
// passed to it run inside the call itself, so a test needs no waiting, but the code under test
// must cope with being re-entered before the call returns.
class FakeNativeWebview : public native::Webview {
 public:
  explicit FakeNativeWebview(std::string label) : label_(std::move(label)) {}
  const std::string& label() const override { return label_; }
  std::string url() const override { return url_; }
  // Only the address changes. Neither commits nor reloads moves, so a test that needs a newly
  // committed document has to raise commits itself.
  void load_url(const std::string& url) override { url_ = url; }
  void reload() override { ++reloads; }
  std::uint64_t committed_documents() const override { return commits; }
  void evaluate_script(const std::string& script,
                       std::function<void(std::optional<std::string>)> done) override {
    // Recorded before done runs, so the callback already finds its own script in the list. The
    // script is not evaluated, and the callback gets an empty optional.
    scripts.push_back(script);
    if (done) done(std::nullopt);
  }
  void call_async_function(const std::string&, std::function<void(ScriptResult)> done) override {
    // The function body is dropped here, while call_function records its own. The callback gets
    // the fixed pair of an empty first member and the text "null".
    if (done) done({std::nullopt, "null"});
  }
  void call_function(const std::string& body, std::vector<ScriptArgument>) override {
    functions.push_back(body);
  }
  void evaluate_in_bridge_world(const std::string& script) override {
    bridge_world_scripts.push_back(script);
  }
  void execute_editing_command(const std::string& command) override { edits.push_back(command); }
  native::PhysicalPosition position() const override { return position_; }
  native::PhysicalSize size() const override { return size_; }
  void set_visible(bool visible) override { visible_ = visible; }
  void focus() override { focused_ = true; }
  void set_zoom(double factor) override { zoom_ = factor; }
  void print() override { ++prints; }
  void clear_browsing_data(std::function<void()> done) override {
    ++clears;
    // Called without a check, so done must hold a callable: an empty std::function would throw
    // std::bad_function_call. The count is raised first, so the callback sees the new value.
    done();
  }

  bool visible_ = true, focused_ = false;
  double zoom_ = 1;
  int prints = 0, clears = 0;
  std::string url_ = "orvane://localhost/";
  native::PhysicalPosition position_{0, 0};
  native::PhysicalSize size_{1200, 820};
  std::vector<std::string> scripts, edits, functions, bridge_world_scripts;
  int reloads = 0;
  std::uint64_t commits = 0;

 private:
  std::string label_;
};

// A window made of plain fields. Setters write what the getters read, with no window manager
// between them, so a change shows at once and nothing adjusts related fields: moving the outer
// position, for example, leaves the inner one where it was.
class FakeWindow : public native::Window {
 public:
  explicit FakeWindow(std::string label) : label_(std::move(label)) {}
  const std::string& label() const override { return label_; }
  std::string title() const override { return title_; }
  void set_title(const std::string& title) override { title_ = title; }
  native::PhysicalSize inner_size() const override { return inner_; }
  native::PhysicalSize outer_size() const override { return outer_; }
  native::PhysicalPosition inner_position() const override { return inner_pos_; }
  native::PhysicalPosition outer_position() const override { return outer_pos_; }
  double scale_factor() const override { return scale_; }
  std::optional<native::Monitor> current_monitor() const override { return monitor_; }
  bool is_focused() const override { return focused_; }
  bool is_maximized() const override { return maximized_; }
  bool is_minimized() const override { return minimized_; }
  bool is_fullscreen() const override { return fullscreen_; }
  bool is_visible() const override { return visible_; }
  bool is_resizable() const override { return resizable_; }
  bool is_decorated() const override { return decorated_; }
  bool is_dark() const override { return dark_; }
  bool is_maximizable() const override { return maximizable_; }
  bool is_minimizable() const override { return minimizable_; }
  bool is_closable() const override { return closable_; }
  void set_resizable(bool resizable) override { resizable_ = resizable; }
  void set_decorated(bool decorated) override { decorated_ = decorated; }
  void set_closable(bool closable) override { closable_ = closable; }
  void set_min_inner_size(std::optional<native::LogicalSize> size) override { min_size_ = size; }
  void set_outer_position(native::LogicalPosition position) override {
    // Takes logical units and stores physical ones, with the cast cutting towards zero. At scale
    // 1.5 a logical x of 10.5 gives 15.75 and is stored as 15. A test must set scale_ first,
    // because a later change does not convert stored values.
    outer_pos_ = {static_cast<std::int32_t>(position.x * scale_),
                  static_cast<std::int32_t>(position.y * scale_)};
  }
  void maximize() override { maximized_ = true; }
  void unmaximize() override { maximized_ = false; }
  void unminimize() override { minimized_ = false; }
  void set_fullscreen(bool fullscreen) override { fullscreen_ = fullscreen; }
  void hide() override { visible_ = false; }
  void set_inner_size(native::LogicalSize size) override {
    // Converted like the position: 800 by 600 at scale 2 is stored as 1600 by 1200. The outer size
    // is left alone, so a test that compares both must set outer_ itself.
    inner_ = {static_cast<std::uint32_t>(size.width * scale_),
              static_cast<std::uint32_t>(size.height * scale_)};
  }
  void minimize() override { minimized_ = true; }
  void toggle_maximize() override { maximized_ = !maximized_; }
  void toggle_fullscreen() override { fullscreen_ = !fullscreen_; }
  void present() override {
    // Restores a minimized window as well as showing and focusing it, while show() changes
    // visibility alone.
    focused_ = visible_ = true;
    minimized_ = false;
  }
  void show() override { visible_ = true; }
  // Closing is only counted, and destroy() only sets a flag. The object stays usable afterwards
  // and a FakeHost goes on listing it.
  void close() override { ++close_requests; }
  void destroy() override { destroyed = true; }
  std::shared_ptr<native::Webview> create_webview(native::WebviewDescription desc) override {
    // The field and the returned pointer share one object, so a test sees what the code under test
    // did to its web view. A second call replaces the field, and the earlier web view lives on
    // only through pointers held elsewhere.
    webview = std::make_shared<FakeNativeWebview>(desc.label);
    return webview;
  }

  std::string title_ = "KarvelQorva";
  // Sizes and positions agree with each other: the outer height exceeds the inner by 866 - 820 =
  // 46 pixels, and the inner area starts 136 - 90 = 46 pixels below the outer top edge. Change
  // them together.
  native::PhysicalSize inner_{1200, 820}, outer_{1200, 866};
  native::PhysicalPosition inner_pos_{200, 136}, outer_pos_{200, 90};
  double scale_ = 1;
  // Empty until a test sets it, and independent of the monitor list in FakePlatform.
  std::optional<native::Monitor> monitor_;
  bool focused_ = true, maximized_ = false, minimized_ = false, fullscreen_ = false,
       visible_ = true, resizable_ = true, decorated_ = true, dark_ = false;
  bool maximizable_ = true, minimizable_ = true, closable_ = true;
  std::optional<native::LogicalSize> min_size_;
  int close_requests = 0;
  bool destroyed = false;
  std::shared_ptr<FakeNativeWebview> webview;

 private:
  std::string label_;
};

// A window of a backend that does what some desktops cannot (as the macOS one does), recording
// what it was asked.
class CapableWindow : public FakeWindow {
 public:
  using FakeWindow::FakeWindow;
  bool is_always_on_top() const override { return on_top_; }
  bool set_always_on_top(bool on_top) override { return record(on_top_, on_top); }
  bool set_visible_on_all_workspaces(bool all) override { return record(all_workspaces_, all); }
  bool set_content_protected(bool protect) override { return record(protected_, protect); }
  bool set_cursor_visible(bool visible) override { return record(cursor_visible_, visible); }
  bool set_cursor_grab(bool grab) override { return record(cursor_grab_, grab); }
  // This and set_minimizable write the fields inherited from FakeWindow, so the getters there
  // report the change.
  bool set_maximizable(bool maximizable) override { return record(maximizable_, maximizable); }
  bool set_minimizable(bool minimizable) override { return record(minimizable_, minimizable); }
  // The comma operator counts the drag and then yields true as the result.
  bool start_dragging() override { return ++drags, true; }
  bool request_user_attention(std::optional<native::Attention> attention) override {
    // Each request is appended, empty ones included, so a test can check the whole sequence.
    // Badges are kept the same way, but for progress only the last value survives.
    attention_.push_back(attention);
    return true;
  }
  bool set_badge(const std::optional<std::string>& badge) override {
    badges_.push_back(badge);
    return true;
  }
  bool set_progress(const native::TileProgress& progress) override {
    progress_ = progress;
    return true;
  }

  bool on_top_ = false, all_workspaces_ = false, protected_ = false, cursor_visible_ = true,
       cursor_grab_ = false;
  int drags = 0;
  std::vector<std::optional<native::Attention>> attention_;
  std::vector<std::optional<std::string>> badges_;
  std::optional<native::TileProgress> progress_;

 private:
  // The returned true does not depend on the value: set_cursor_grab(false) also returns true. The
  // result says the request was carried out, not what the new state is.
  static bool record(bool& field, bool value) {
    field = value;
    return true;
  }
};

// A platform without an event loop: work runs on the calling thread, and requests to the desktop
// end up in fields.
class FakePlatform : public native::Platform {
 public:
  int run(std::function<void()> on_ready) override {
    // Returns 0 as soon as on_ready does. A code given to exit() is stored in exit_code and does
    // not become the result of run().
    on_ready();
    return 0;
  }
  void exit(int code) override { exit_code = code; }
  bool is_main_thread() const override { return on_main_thread_; }
  // Runs the work before returning, so its effects are visible on the next line of a test. A
  // caller that holds a non-recursive mutex which the work also takes would deadlock here.
  void post(std::function<void()> work) override { work(); }
  std::vector<native::Monitor> monitors() const override { return monitors_; }
  std::optional<native::Monitor> primary_monitor() const override {
    if (monitors_.empty()) return std::nullopt;
    // The first entry counts as the primary monitor, so the order in which a test fills monitors_
    // matters.
    return monitors_.front();
  }
  std::optional<std::pair<double, double>> cursor_position() const override { return cursor_; }
  bool has_screen_positions() const override { return screen_positions_; }
  std::shared_ptr<native::Window> create_window(const native::WindowDescription& desc,
                                                native::WindowEvents) override {
    // The platform keeps no reference, so the caller owns the window. The event handlers are
    // dropped, and the window has no web view until create_webview is called.
    return std::make_shared<FakeWindow>(desc.label);
  }
  void set_app_menu(const native::MenuDescription& menu, native::MenuHandlers handlers) override {
    app_menu = menu;
    menu_handlers = std::move(handlers);
  }
  // One popup_menu call, with the menu copied so that later edits to the caller's description do
  // not alter the record. The position is logical, and empty when the caller gave none.
  struct Popup {
    std::string window;
    native::MenuDescription menu;
    std::optional<std::pair<double, double>> position;
  };
  void popup_menu(const std::string& window_label, const native::MenuDescription& menu,
                  std::optional<std::pair<double, double>> logical_position) override {
    popups.push_back({window_label, menu, logical_position});
  }
  std::vector<Popup> popups;

  std::vector<native::Monitor> monitors_;
  std::optional<std::pair<double, double>> cursor_ = std::pair(10.0, 20.0);
  bool screen_positions_ = true;
  std::optional<native::MenuDescription> app_menu;
  native::MenuHandlers menu_handlers;
  // Starts at -1 so that a test can tell exit(0) from no exit at all.
  int exit_code = -1;
  // Callers off the main thread go through post().
  bool on_main_thread_ = true;
};

// One window "main" with its web view "main", unless a test adds more.
class FakeHost : public Host {
 public:
  // The first window is added in the body because add_window fills maps and tables that must
  // already be constructed.
  FakeHost() : context_(config::make_packaged_context()) { add_window("main"); }

  // Enters a label in every per-label map. Pass a window, such as a CapableWindow, to replace the
  // plain fake; it should carry the same label, as its own is not changed. Its web view is
  // replaced by a new one. Use each label once: a repeat overwrites the map entries but is listed
  // twice in order_.
  void add_window(const std::string& label, std::shared_ptr<FakeWindow> w = nullptr) {
    if (!w) w = std::make_shared<FakeWindow>(label);
    native::WebviewDescription desc;
    desc.label = label;
    w->create_webview(desc);
    windows_[label] = w;
    // The maps sort by label, so the order of adding is kept separately.
    order_.push_back(label);
    ports_[label] = std::make_shared<bridge::testing::FakePort>(label);
    window_tables_[label] = std::make_shared<ResourceTable>();
    webview_tables_[label] = std::make_shared<ResourceTable>();
  }

  native::Platform& platform() override { return platform_; }
  const config::PackagedContext& context() const override { return context_; }
  std::shared_ptr<native::Window> window(const std::string& label) const override {
    auto it = windows_.find(label);
    return it == windows_.end() ? nullptr : it->second;
  }
  std::vector<std::string> window_labels() const override { return order_; }
  std::shared_ptr<native::Webview> webview(const std::string& label) const override {
    auto it = windows_.find(label);
    // A window and its web view share one label, so a single lookup in windows_ serves both, and
    // webview_labels() pairs each label with itself.
    return it == windows_.end() ? nullptr : it->second->webview;
  }
  std::vector<std::pair<std::string, std::string>> webview_labels() const override {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& l : order_) out.emplace_back(l, l);
    return out;
  }
  std::shared_ptr<bridge::WebviewPort> find(const std::string& label) const override {
    auto it = ports_.find(label);
    return it == ports_.end() ? nullptr : it->second;
  }
  std::vector<std::shared_ptr<bridge::WebviewPort>> all() const override {
    std::vector<std::shared_ptr<bridge::WebviewPort>> out;
    // Follows the map, so the result is sorted by label: after adding "aux" to "main" it gives
    // aux, main, while window_labels() gives main, aux.
    for (const auto& [label, port] : ports_) out.push_back(port);
    return out;
  }
  ResourceTable& app_resources() override { return app_table_; }
  std::shared_ptr<ResourceTable> window_resources(const std::string& label) override {
    auto it = window_tables_.find(label);
    return it == window_tables_.end() ? nullptr : it->second;
  }
  std::shared_ptr<ResourceTable> webview_resources(const std::string& label) override {
    auto it = webview_tables_.find(label);
    return it == webview_tables_.end() ? nullptr : it->second;
  }
  std::shared_ptr<commands::ChannelDataQueue> channel_data() const override { return queue_; }

  // Throws std::out_of_range for an unknown label, where window() returns null, so a mistyped
  // label in a test fails at once.
  FakeWindow& fake_window(const std::string& label = "main") { return *windows_.at(label); }
  // What the bridge sees of a web view: it records the scripts evaluated through it.
  bridge::testing::FakePort& port(const std::string& label = "main") { return *ports_.at(label); }
  FakePlatform& fake_platform() { return platform_; }

 private:
  FakePlatform platform_;
  config::PackagedContext context_;
  std::map<std::string, std::shared_ptr<FakeWindow>> windows_;
  std::vector<std::string> order_;
  std::map<std::string, std::shared_ptr<bridge::testing::FakePort>> ports_;
  ResourceTable app_table_;
  std::map<std::string, std::shared_ptr<ResourceTable>> window_tables_, webview_tables_;
  std::shared_ptr<commands::ChannelDataQueue> queue_ =
      std::make_shared<commands::ChannelDataQueue>();
};

// "ok <JSON text>" or "error <message>".
inline std::string answer(const bridge::InvokeResponse& r) {
  // An error value must be a JSON string, as as_string() throws on other kinds. A result that is
  // neither Error nor Json makes std::get throw std::bad_variant_access.
  if (const auto* e = std::get_if<bridge::InvokeResponse::Error>(&r.result))
    return "error " + std::string(e->value.as_string());
  return "ok " + std::get<bridge::InvokeResponse::Json>(r.result).text;
}

// "error <message>", or the JSON answer in one canonical text.
inline std::string canonical_answer(const bridge::InvokeResponse& r) {
  if (const auto* e = std::get_if<bridge::InvokeResponse::Error>(&r.result))
    return "error " + std::string(e->value.as_string());
  // Parsing and serializing again removes differences of spacing: { "a" : 1 } becomes {"a":1}.
  // Boost.JSON keeps the members of an object in their order, so answers with reordered members
  // still compare as different.
  return boost::json::serialize(
      boost::json::parse(std::get<bridge::InvokeResponse::Json>(r.result).text));
}

// An expected answer ("error <message>" or JSON text) in the form of canonical_answer.
inline std::string canonical_expected(const std::string& text) {
  // JSON text cannot begin with the bare word error, so the prefix is unambiguous. Other text must
  // parse, or boost::json::parse throws.
  return text.starts_with("error ") ? text : boost::json::serialize(boost::json::parse(text));
}

// Runs one command of a family as the main web view's page would, and returns the answer.
bridge::InvokeResponse invoke(bridge::CommandFamily& family, const std::string& command,
                              boost::json::value payload, const std::string& webview = "main");

}  // namespace kq::commands::testing
