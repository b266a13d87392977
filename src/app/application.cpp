#include "app/application.hpp"

#include <boost/json.hpp>

#include <cstdlib>
#include <iostream>

#include "app/close_veto.hpp"
#include "app/drag_events.hpp"
#include "base/failure.hpp"
#include "base/startup_trace.hpp"
#include "bridge/fetch_transport.hpp"
#include "bridge/message_transport.hpp"
#include "bridge/page_scripts.hpp"
#include "commands/app/app_family.hpp"
#include "commands/event/event_family.hpp"
#include "commands/image/image_family.hpp"
#include "commands/menu/menu_family.hpp"
#include "commands/path/path_family.hpp"
#include "commands/resources/resources_family.hpp"
#include "commands/webview/webview_family.hpp"
#include "commands/window/window_family.hpp"
#include "commands/window/window_json.hpp"
#include "config/build_settings.hpp"
#include "config/entropy.hpp"
#include "config/fatal.hpp"
#include "native/default_menu.hpp"
#include "native/frame_rules.hpp"
#include "native/local_content.hpp"

namespace kq::app {

namespace {

// Heads the fatal message for a Failure in on_ready(), whether a configured window, the assets or
// the setup hook threw it.
constexpr std::string_view kSetupFailed = "Failed to setup app";

}  // namespace

// --- Application ------------------------------------------------------------------------------

Application::Application(bridge::InvokeKey key, config::PackagedContext context,
                         std::unique_ptr<native::Platform> platform)
    : key_(std::move(key)),
      context_(std::move(context)),
      platform_(std::move(platform)),
      registry_(*platform_, context_),
      authority_(context_.catalogue, context_.tables, context_.config.app_url()),
      events_(registry_),
      dispatcher_(key_, authority_, families_, std::cerr,
                  bridge::Executors{
                      [this] { return platform_->is_main_thread(); },
                      [this](std::function<void()> work) { platform_->post(std::move(work)); },
                      [this](std::function<void()> task) { runtime_.spawn(std::move(task)); }}) {
  page_settings_.invoke_key = key_.text();
  page_settings_.os_name = std::string(os_facts(kThisOs).script_name);
  page_settings_.freeze_prototype = context_.config.app.security.freeze_prototype;
  page_settings_.ipc_script = bridge::render_ipc_script(key_.text(), page_settings_.os_name);
}

// Tasks capture `this`, so the runtime stops before anything they use goes away. The registry is
// emptied while the platform, the event bus and the other members still exist.
Application::~Application() {
  runtime_.stop();
  registry_.clear();
}

void Application::register_families(const StartupOptions& options) {
  // The built-in families in their fixed order, then the channel family.
  families_.add(std::make_unique<commands::PathFamily>(registry_));
  families_.add(std::make_unique<commands::EventFamily>(events_, registry_));
  families_.add(std::make_unique<commands::WindowFamily>(registry_));
  families_.add(std::make_unique<commands::WebviewFamily>(registry_));
  families_.add(std::make_unique<commands::AppFamily>(registry_));
  families_.add(std::make_unique<commands::ResourcesFamily>(registry_));
  families_.add(std::make_unique<commands::ImageFamily>(registry_));
  auto menu = std::make_unique<commands::MenuFamily>(
      registry_, [this](const native::MenuDescription& desc) {
        platform_->set_app_menu(desc, menu_handlers());
      });
  menu_family_ = menu.get();
  menu_family_->adopt_app_menu(default_menu_);
  families_.add(std::move(menu));
  families_.add(std::make_unique<commands::ChannelFamily>(registry_.channel_data()));
  if (options.add_families) options.add_families(*this, families_);
}

native::MenuHandlers Application::menu_handlers() {
  native::MenuHandlers handlers;
  handlers.on_quit = [this] { platform_->exit(0); };
  // Items that pages made report on their channels, from the next turn of the loop.
  handlers.on_item = [this](const std::string& id) {
    platform_->post([this, id] {
      // The default menu is installed before the families are registered, so the pointer can still
      // be null while a menu exists.
      if (menu_family_ != nullptr) menu_family_->on_menu_item_activated(id);
    });
  };
  handlers.about = {context_.package_info.name, context_.package_info.version.to_string(),
                    context_.config.bundle.copyright, context_.config.bundle.publisher,
                    context_.default_window_icon};
  return handlers;
}

int Application::run(StartupOptions options) {
  // These three hooks outlive this call's start-up steps as members; add_families stays in
  // `options`, where register_families() reads it.
  setup_ = std::move(options.setup);
  on_exit_ = std::move(options.on_exit);
  on_page_load_ = std::move(options.on_page_load);

  // The default menu, installed before the loop starts and before any window exists.
  default_menu_ = native::default_menu(context_.package_info.name, native::kThisOs);
  platform_->set_app_menu(default_menu_, menu_handlers());
  startup_step("default menu set");

  try {
    // default_menu_ must be filled by now, because the menu family adopts it during registration.
    register_families(options);
  } catch (const std::exception& e) {
    config::fatal("error while running orvane application", e.what());
  }
  startup_step("families registered");

  // Returns only when the loop has ended. The exit hook comes before exit_cleanup(), so it still
  // finds the host objects that pages hold.
  const int status = platform_->run([this] { on_ready(); });
  if (on_exit_) on_exit_(*this);
  exit_cleanup();
  return status;
}

void Application::on_ready() {
  startup_step("loop ready");
  try {
    // A record with `create` false is skipped here; its window exists only if create_window() is
    // called for it later.
    for (const config::WindowConfig& record : context_.config.app.windows) {
      if (record.create) create_window(record);
    }
    context_.assets.setup();
    // The exchange empties setup_ before the call, so the hook can't run twice and its captures
    // are released when this statement's scope ends.
    if (auto setup = std::exchange(setup_, nullptr)) setup(*this);
  } catch (const Failure& failure) {
    config::fatal(kSetupFailed, failure.what());
  }
}

void Application::create_window(const config::WindowConfig& record) {
  if (!is_valid_label(record.label))
    throw Failure(
        "Window labels must only include alphanumeric characters, `-`, `/`, `:` and `_`.");
  if (registry_.has_window(record.label))
    throw Failure("a window with label `" + record.label + "` already exists");
  if (registry_.has_webview(record.label))
    throw Failure("a webview with label `" + record.label + "` already exists");
  const std::string url = resolve_window_url(record.url, context_.config.app_url());

  const native::WindowDescription desc = window_description(
      record, record.center ? platform_->primary_monitor() : std::optional<native::Monitor>());
  auto window = platform_->create_window(desc, window_events(record.label));
  if (!window) throw Failure("failed to create window");
  startup_step("window created");
  native::WebviewDescription webview_desc = webview_description(record, url, page_settings_);
  wire_webview(webview_desc, record.drag_drop_enabled);
  auto webview = window->create_webview(std::move(webview_desc));
  if (!webview) throw Failure("failed to create webview: the web view could not be created");
  startup_step("web view created");

  registry_.add_window(record.label, window);
  registry_.add_webview(webview, record.label);
  const boost::json::value created = {{"label", record.label}};
  events_.emit("orvane://webview-created", created);
  events_.emit("orvane://window-created", created);
  window->show();
  startup_step("window shown");
}

void Application::wire_webview(native::WebviewDescription& desc, bool drag_drop) {
  const std::string label = desc.label;
  const std::string origin = native::page_origin_of(desc.url);
  desc.schemes["orvane"] = [this, origin](http::Request request,
                                          std::shared_ptr<native::SchemeResponder> responder) {
    // Lookup and decompression run off the main thread.
    startup_step("local content requested");
    runtime_.spawn([this, origin, url = std::move(request.url), responder] {
      responder->respond(
          native::handle_local_request(url, origin, context_.assets, context_.config));
    });
  };
  desc.schemes["ipc"] = [this, label](http::Request request,
                                      std::shared_ptr<native::SchemeResponder> responder) {
    const auto webview = registry_.find(label);
    const bridge::FetchContext context{
        [&] { return webview != nullptr; }, dispatcher_,
        bridge::Caller{webview ? webview->window_label() : std::string(), label,
                       webview ? webview->committed_documents() : 0}};
    bridge::handle_fetch(std::move(request), context,
                         [responder = std::move(responder)](http::Response response) {
                           responder->respond(std::move(response));
                         });
  };
  // Requests to the two schemes from a frame of another origin are stopped in the web process:
  // no page of ours sends them, and the host pays for each one in full before it can refuse it.
  std::vector<std::string> schemes;
  for (const auto& [scheme, handler] : desc.schemes) schemes.push_back(scheme);
  desc.content_rules = native::foreign_frame_rules(
      schemes,
      {std::string(config::kLocalContentUrl), native::page_origin_of(config::build::web_origin)});
  // Page loads are offered to the families' page-load hooks, which have nothing to do here.
  desc.on_page_load = [this, label](bool finished, const std::string& page) {
    startup_step(finished ? "page load finished" : "page load started");
    if (finished && on_page_load_) on_page_load_(*this, label, page);
  };
  desc.on_message = [this, label](PostedMessage posted) {
    if (auto webview = registry_.find(label)) {
      bridge::receive_posted_message(std::move(posted), std::move(webview), dispatcher_);
    }
  };
  if (drag_drop) {
    desc.on_drag = [this, label](const native::DragEvent& drag) {
      // Emitted on the next turn of the loop, to the label of the window.
      platform_->post([this, label, event = drag_page_event(drag)] {
        events_.emit_to(commands::EventTarget::any_label(label), event.name, event.payload);
      });
    };
  }
}

// Each callback holds its own copy of the label, so it doesn't depend on the caller's string.
native::WindowEvents Application::window_events(const std::string& label) {
  native::WindowEvents e;
  // True lets the window close now, false keeps it open for a listening page.
  e.on_close_requested = [this, label] { return answer_close_request(events_, label); };
  e.on_destroyed = [this, label] { window_destroyed(label); };
  e.on_resized = [this, label](native::PhysicalSize size) {
    events_.emit_to_window(label, "orvane://resize", commands::to_json(size));
  };
  e.on_moved = [this, label](native::PhysicalPosition p) {
    events_.emit_to_window(label, "orvane://move", commands::to_json(p));
  };
  e.on_focus_changed = [this, label](bool focused) {
    events_.emit_to_window(label, focused ? "orvane://focus" : "orvane://blur", nullptr);
  };
  e.on_scale_changed = [this, label](double scale, native::PhysicalSize size) {
    events_.emit_to_window(label, "orvane://scale-change",
                           {{"scaleFactor", scale}, {"size", commands::to_json(size)}});
  };
  e.on_theme_changed = [this, label](bool dark) {
    events_.emit_to_window(label, "orvane://theme-changed",
                           boost::json::string(commands::theme_name(dark)));
  };
  return e;
}

// The event goes out first, while the label is still registered; removal then hands back the
// resource tables, which are cleared outside the registry.
void Application::window_destroyed(const std::string& label) {
  events_.emit_to_window(label, "orvane://destroyed", nullptr);
  const Registry::Removed removed = registry_.remove_window(label);
  // The window's and its web views' host objects go with them.
  for (const auto& table : removed.resources) table->clear();
  // The last window gone: an exit request that nothing prevents.
  if (removed.last) platform_->exit(0);
}

void Application::exit_cleanup() {
  // Commands still running finish first; then every host object that pages hold is released.
  runtime_.stop();
  registry_.release_resources();
}

// --- Start-up -----------------------------------------------------------------------------------

int run_application(StartupOptions options) {
  startup_step("main");
  std::optional<bridge::InvokeKey> key;
  try {
    key.emplace(bridge::InvokeKey::generate());
  } catch (const config::EntropyError& e) {
    config::fatal("failed to generate the invoke key", e.what());
  }
  config::PackagedContext context = config::build_context_on_thread(options.make_context);
  startup_step("context built");
  std::unique_ptr<native::Platform> platform;
  try {
    platform = native::make_platform(
        context.config.identifier, context.config.product_name.value_or(context.config.identifier));
  } catch (const Failure& failure) {
    config::fatal("error while running orvane application", failure.what());
  }
  startup_step("platform made");
  if (!platform) config::fatal("error while running orvane application", "no native runtime");
  Application app(std::move(*key), std::move(context), std::move(platform));
  return app.run(std::move(options));
}

}  // namespace kq::app
