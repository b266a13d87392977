// The application: start-up in its fixed order, the assembly of its parts, the wiring of windows,
// web views and the page bridge's transports, and the exit.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/descriptions.hpp"
#include "app/registry.hpp"
#include "bridge/authority.hpp"
#include "bridge/command_family.hpp"
#include "bridge/dispatcher.hpp"
#include "bridge/invoke_key.hpp"
#include "bridge/task_runtime.hpp"
#include "commands/event/event_bus.hpp"
#include "config/packaged_context.hpp"
#include "native/menu_items.hpp"
#include "native/platform.hpp"

namespace kq::commands {
class MenuFamily;
}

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

class Application final {
 public:
  Application(bridge::InvokeKey key, config::PackagedContext context,
              std::unique_ptr<native::Platform> platform);
  ~Application();

  // Steps after the context: menu, families, event loop. Returns the exit status.
  int run(StartupOptions options);

  // Builds a window and its web view from a window record. Throws Failure with the refusal.
  void create_window(const config::WindowConfig& record);

  // The platform, the windows and web views and the host objects, as the families reach them.
  Registry& host() { return registry_; }
  commands::EventBus& events() { return events_; }
  const bridge::InvokeKey& invoke_key() const { return key_; }
  const bridge::Dispatcher& dispatcher() const { return dispatcher_; }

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
  Registry registry_;
  bridge::CommandAuthority authority_;
  bridge::FamilyRegistry families_;
  commands::EventBus events_;
  bridge::Dispatcher dispatcher_;
  bridge::TaskRuntime runtime_;
  PageSettings page_settings_;
  std::function<void(Application&)> setup_;
  std::function<void(Application&)> on_exit_;
  std::function<void(Application&, const std::string&, const std::string&)> on_page_load_;

  native::MenuDescription default_menu_;
  commands::MenuFamily* menu_family_ = nullptr;
};

}  // namespace kq::app
