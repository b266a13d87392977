// The application: start-up in its fixed order, the wiring of windows, web views and the page
// bridge's transports, and the exit.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/descriptions.hpp"
#include "app/registry.hpp"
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
  // Runs once, after the configured windows exist. A Failure it throws fails start-up.
  std::function<void(Application&)> setup;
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

class Application final : public bridge::WebviewDirectory, public commands::Host {
 public:
  Application(bridge::InvokeKey key, config::PackagedContext context,
              std::unique_ptr<native::Platform> platform);
  ~Application() override;

  // Steps after the context: menu, families, event loop. Returns the exit status.
  int run(StartupOptions options);

  // Builds a window and its web view from a window record. Throws Failure with the refusal.
  void create_window(const config::WindowConfig& record);

  // bridge::WebviewDirectory
  std::shared_ptr<bridge::WebviewPort> find(const std::string& label) const override;
  std::vector<std::shared_ptr<bridge::WebviewPort>> all() const override;

  // commands::Host
  native::Platform& platform() override { return *platform_; }
  const config::PackagedContext& context() const override { return context_; }
  std::shared_ptr<native::Window> window(const std::string& label) const override {
    return registry_.window(label);
  }
  std::vector<std::string> window_labels() const override { return registry_.window_labels(); }
  std::shared_ptr<native::Webview> webview(const std::string& label) const override {
    return registry_.webview(label);
  }
  std::vector<std::pair<std::string, std::string>> webview_labels() const override {
    return registry_.webview_labels();
  }
  std::shared_ptr<bridge::WebviewPort> webview_port(const std::string& label) const override {
    return find(label);
  }
  commands::ResourceTable& app_resources() override { return app_resources_; }
  std::shared_ptr<commands::ResourceTable> window_resources(const std::string& label) override {
    return registry_.window_resources(label);
  }
  std::shared_ptr<commands::ResourceTable> webview_resources(const std::string& label) override {
    return registry_.webview_resources(label);
  }
  std::shared_ptr<bridge::ChannelDataQueue> channel_data() const override { return channel_data_; }

  bridge::EventBus& events() { return events_; }
  const bridge::InvokeKey& invoke_key() const { return key_; }

 private:
  void register_families(const StartupOptions& options);
  native::MenuHandlers menu_handlers();
  void on_ready();
  void wire_webview(native::WebviewDescription& desc, bool drag_drop);
  native::WindowEvents window_events(const std::string& label);
  void window_destroyed(const std::string& label);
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
  PageSettings page_settings_;
  std::function<void(Application&)> setup_;
  std::function<void(Application&)> on_exit_;
  std::function<void(Application&, const std::string&, const std::string&)> on_page_load_;
  bool setup_has_run_ = false;

  commands::ResourceTable app_resources_;
  native::MenuDescription default_menu_;
  commands::MenuFamily* menu_family_ = nullptr;
  Registry registry_;
};

}  // namespace kq::app
