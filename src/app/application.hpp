// The application: start-up in its fixed order, the windows and web views, the page bridge wiring
// and the exit.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "bridge/authority.hpp"
#include "bridge/channel.hpp"
#include "bridge/command_family.hpp"
#include "bridge/dispatcher.hpp"
#include "bridge/event_bus.hpp"
#include "bridge/invoke_key.hpp"
#include "bridge/task_runtime.hpp"
#include "bridge/webview_port.hpp"
#include "commands/host.hpp"
#include "commands/resource_table.hpp"
#include "native/menu_items.hpp"

namespace kq::commands {
class MenuFamily;
}
#include "config/packaged_context.hpp"
#include "native/platform.hpp"

namespace kq::app {

class Application;

// What a start-up may be given besides the defaults; tests give a failing context or a hook.
struct StartupOptions {
  std::function<config::PackagedContext()> make_context = &config::make_packaged_context;
  // Runs once, after the configured windows exist. An error text fails start-up.
  std::function<std::optional<std::string>(Application&)> setup;
  // Registers families after the program's own (tests add a family of their own).
  std::function<void(Application&, bridge::FamilyRegistry&)> add_families;
  // Runs on the main thread when a web view's main frame finished loading a page.
  std::function<void(Application&, const std::string& webview, const std::string& url)>
      on_page_load;
  // Runs when the event loop has ended, before the exit clean-up.
  std::function<void(Application&)> on_exit;
};

// Runs the program: the whole start-up sequence, the event loop and the exit. Returns the exit
// status; fatal failures end the process with 101 from inside.
int run_application(StartupOptions options);

// A web view of the application as the page bridge sees it.
class WebviewHandle final : public bridge::WebviewPort {
 public:
  WebviewHandle(native::Platform& platform, std::shared_ptr<native::Webview> webview,
                std::string window_label)
      : platform_(platform),
        webview_(webview),
        label_(webview->label()),
        window_label_(std::move(window_label)) {}
  const std::string& label() const override { return label_; }
  const std::string& window_label() const override { return window_label_; }
  void evaluate_script(std::string script, EvalDone done) override;
  std::shared_ptr<native::Webview> native() const { return webview_.lock(); }

 private:
  native::Platform& platform_;
  std::weak_ptr<native::Webview> webview_;
  std::string label_;
  std::string window_label_;
};

class Application final : public bridge::WebviewDirectory, public commands::Host {
 public:
  Application(bridge::InvokeKey key, config::PackagedContext context,
              std::unique_ptr<native::Platform> platform);
  ~Application() override;

  // Steps after the context: menu, families, event loop. Returns the exit status.
  int run(StartupOptions options);

  // Builds a window and its web view from a window record; the error text on refusal.
  std::optional<std::string> create_window(const config::WindowConfig& record);

  // bridge::WebviewDirectory
  std::shared_ptr<bridge::WebviewPort> find(const std::string& label) const override;
  std::vector<std::shared_ptr<bridge::WebviewPort>> all() const override;

  // commands::Host
  native::Platform& platform() override { return *platform_; }
  const config::PackagedContext& context() const override { return context_; }
  std::shared_ptr<native::Window> window(const std::string& label) const override;
  std::vector<std::string> window_labels() const override;
  std::shared_ptr<native::Webview> webview(const std::string& label) const override;
  std::vector<std::pair<std::string, std::string>> webview_labels() const override;
  std::shared_ptr<bridge::WebviewPort> webview_port(const std::string& label) const override {
    return find(label);
  }
  commands::ResourceTable& app_resources() override { return app_resources_; }
  std::shared_ptr<commands::ResourceTable> window_resources(const std::string& label) override;
  std::shared_ptr<commands::ResourceTable> webview_resources(const std::string& label) override;
  std::shared_ptr<bridge::ChannelDataQueue> channel_data() const override { return channel_data_; }

  bridge::EventBus& events() { return events_; }
  const bridge::InvokeKey& invoke_key() const { return key_; }

 private:
  struct WindowEntry {
    std::shared_ptr<native::Window> window;
    std::shared_ptr<commands::ResourceTable> resources =
        std::make_shared<commands::ResourceTable>();
    std::uint64_t order = 0;
  };
  struct WebviewEntry {
    std::shared_ptr<native::Webview> webview;
    std::shared_ptr<WebviewHandle> handle;
    std::string window_label;
    std::shared_ptr<commands::ResourceTable> resources =
        std::make_shared<commands::ResourceTable>();
    std::uint64_t order = 0;
  };

  void register_families(const StartupOptions& options);
  native::MenuHandlers menu_handlers();
  void on_ready();
  native::WebviewSpec webview_spec(const config::WindowConfig& record, const std::string& url);
  native::WindowEvents window_events(const std::string& label);
  bool close_requested(const std::string& label);
  void window_destroyed(const std::string& label);
  void handle_ipc_request(const std::string& webview_label, native::SchemeRequest request,
                          std::shared_ptr<native::SchemeResponder> responder);
  void handle_posted_message(const std::string& webview_label, native::PostedMessage posted);
  void emit_to_window(const std::string& label, std::string_view event, boost::json::value payload);
  void exit_cleanup();

  bridge::InvokeKey key_;
  config::PackagedContext context_;
  std::unique_ptr<native::Platform> platform_;
  bridge::CommandAuthority authority_;
  bridge::FamilyRegistry families_;
  bridge::EventBus events_;
  std::shared_ptr<bridge::ChannelDataQueue> channel_data_;
  bridge::Dispatcher dispatcher_;
  bridge::TaskRuntime runtime_;
  std::string ipc_script_;
  std::function<std::optional<std::string>(Application&)> setup_;
  std::function<void(Application&)> on_exit_;
  std::function<void(Application&, const std::string&, const std::string&)> on_page_load_;
  bool setup_has_run_ = false;

  commands::ResourceTable app_resources_;
  native::MenuSpec default_menu_;
  commands::MenuFamily* menu_family_ = nullptr;
  mutable std::mutex registry_mutex_;
  std::uint64_t next_order_ = 0;
  std::map<std::string, WindowEntry> windows_;
  std::map<std::string, WebviewEntry> webviews_;
};

}  // namespace kq::app
