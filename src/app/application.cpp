#include "app/application.hpp"

#include <boost/json.hpp>
#include <boost/url/parse.hpp>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <tuple>

#include "bridge/callback_script.hpp"
#include "bridge/fetch_request.hpp"
#include "bridge/page_scripts.hpp"
#include "bridge/posted_message.hpp"
#include "commands/app/app_family.hpp"
#include "commands/image/image_family.hpp"
#include "commands/menu/menu_family.hpp"
#include "commands/path/path_family.hpp"
#include "commands/resources/resources_family.hpp"
#include "commands/webview/webview_family.hpp"
#include "commands/window/window_family.hpp"
#include "config/entropy.hpp"
#include "config/fatal.hpp"
#include "native/default_menu.hpp"
#include "native/local_content.hpp"

namespace kq::app {

namespace {

constexpr std::string_view kSetupFailed = "Failed to setup app";

bool is_valid_label(std::string_view label) {
  for (char c : label) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '/' || c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// The web view's first location: an external URL as it is, an application path resolved
// against the application URL. A data URL is refused.
std::variant<std::string, std::string> resolve_window_url(const std::string& url,
                                                          const std::string& app_url) {
  using Result = std::variant<std::string, std::string>;
  if (auto parsed = boost::urls::parse_absolute_uri(url)) {
    if (parsed->scheme() == "data")
      return Result(std::in_place_index<1>,
                    "invalid window url: data URLs are not supported in this build");
    return Result(std::in_place_index<0>, url);
  }
  std::string path = url;
  if (path == "index.html" || path == "/index.html" || path.empty())
    return Result(std::in_place_index<0>, app_url);
  while (!path.empty() && path.front() == '/') path.erase(0, 1);
  std::string base = app_url;
  if (base.empty() || base.back() != '/') base += '/';
  return Result(std::in_place_index<0>, base + path);
}

native::SchemeResponse to_scheme_response(int status,
                                          std::vector<std::pair<std::string, std::string>> headers,
                                          std::vector<std::uint8_t> body) {
  return native::SchemeResponse{status, std::move(headers), std::move(body)};
}

}  // namespace

// --- WebviewHandle ------------------------------------------------------------------------------

void WebviewHandle::evaluate_script(std::string script, EvalDone done) {
  if (platform_.is_main_thread()) {
    if (auto w = webview_.lock()) {
      w->evaluate_script(script, std::move(done));
    } else if (done) {
      done(std::string("webview not found"));
    }
    return;
  }
  platform_.post(
      [webview = webview_, script = std::move(script), done = std::move(done)]() mutable {
        if (auto w = webview.lock()) {
          w->evaluate_script(script, std::move(done));
        } else if (done) {
          done(std::string("webview not found"));
        }
      });
}

// --- Application ------------------------------------------------------------------------------

Application::Application(bridge::InvokeKey key, config::PackagedContext context,
                         std::unique_ptr<native::Platform> platform)
    : key_(std::move(key)),
      context_(std::move(context)),
      platform_(std::move(platform)),
      authority_(context_.catalogue, context_.tables, context_.config.app_url()),
      events_(*this),
      channel_data_(std::make_shared<bridge::ChannelDataQueue>()),
      dispatcher_(key_, authority_, families_, std::cerr),
      ipc_script_(bridge::render_ipc_script(
          key_.text(), bridge::platform_traits(bridge::build_platform()).os_name)) {}

Application::~Application() {
  runtime_.stop();
  std::lock_guard lock(registry_mutex_);
  webviews_.clear();
  windows_.clear();
}

void Application::register_families(const StartupOptions& options) {
  // The built-in families in their fixed order, then the channel family.
  families_.add(std::make_unique<commands::PathFamily>(*this));
  families_.add(std::make_unique<bridge::EventFamily>(events_, *this));
  families_.add(std::make_unique<commands::WindowFamily>(*this));
  families_.add(std::make_unique<commands::WebviewFamily>(*this));
  families_.add(std::make_unique<commands::AppFamily>(*this));
  families_.add(std::make_unique<commands::ResourcesFamily>(*this));
  families_.add(std::make_unique<commands::ImageFamily>(*this));
  auto menu = std::make_unique<commands::MenuFamily>(*this, [this](const native::MenuSpec& desc) {
    platform_->set_app_menu(desc, menu_handlers());
  });
  menu_family_ = menu.get();
  menu_family_->adopt_app_menu(default_menu_);
  families_.add(std::move(menu));
  families_.add(std::make_unique<bridge::ChannelFamily>(channel_data_));
  if (options.add_families) options.add_families(*this, families_);
  for (const auto& family : families_.all()) {
    // No family has settings of its own: each starts with null.
    const auto it = context_.config.plugins.find(std::string(family->name()));
    family->initialize(it == context_.config.plugins.end() ? boost::json::value()
                                                           : boost::json::parse(it->second));
  }
}

native::MenuHandlers Application::menu_handlers() {
  native::MenuHandlers handlers;
  handlers.on_quit = [this] { platform_->exit(0); };
  // Items that pages made report on their channels, from the next turn of the loop.
  handlers.on_item = [this](const std::string& id) {
    platform_->post([this, id] {
      if (menu_family_ != nullptr) menu_family_->on_menu_item_activated(id);
    });
  };
  handlers.about = {context_.package_info.name, context_.package_info.version.to_string(),
                    context_.config.bundle.copyright, context_.config.bundle.publisher};
  return handlers;
}

int Application::run(StartupOptions options) {
  setup_ = std::move(options.setup);
  on_exit_ = std::move(options.on_exit);
  on_page_load_ = std::move(options.on_page_load);

  // The default menu, installed before the loop starts and before any window exists.
  default_menu_ = native::default_menu(context_.package_info.name, native::kThisOs);
  platform_->set_app_menu(default_menu_, menu_handlers());

  try {
    register_families(options);
  } catch (const std::exception& e) {
    config::fatal("error while running orvane application", e.what());
  }

  const int status = platform_->run([this] { on_ready(); });
  if (on_exit_) on_exit_(*this);
  exit_cleanup();
  return status;
}

void Application::on_ready() {
  setup_has_run_ = true;
  for (const config::WindowConfig& record : context_.config.app.windows) {
    if (!record.create) continue;
    if (auto error = create_window(record)) config::fatal(kSetupFailed, *error);
  }
  context_.assets.setup();
  if (auto setup = std::exchange(setup_, nullptr)) {
    if (auto error = setup(*this)) config::fatal(kSetupFailed, *error);
  }
}

std::optional<std::string> Application::create_window(const config::WindowConfig& record) {
  if (!is_valid_label(record.label))
    return "Window labels must only include alphanumeric characters, `-`, `/`, `:` and `_`.";
  {
    std::lock_guard lock(registry_mutex_);
    if (windows_.count(record.label))
      return "a window with label `" + record.label + "` already exists";
    if (webviews_.count(record.label))
      return "a webview with label `" + record.label + "` already exists";
  }
  const auto url = resolve_window_url(record.url, context_.config.app_url());
  if (url.index() == 1) return std::get<1>(url);

  native::WindowSpec desc;
  desc.label = record.label;
  desc.title = record.title;
  desc.inner_size = {record.width, record.height};
  native::SizeConstraints constraints;
  if (record.min_width || record.min_height)
    constraints.min =
        native::LogicalSize{record.min_width.value_or(0), record.min_height.value_or(0)};
  if (record.max_width || record.max_height)
    constraints.max =
        native::LogicalSize{record.max_width.value_or(1e9), record.max_height.value_or(1e9)};
  desc.min_size = constraints.min;
  desc.max_size = constraints.max;
  desc.inner_size = native::clamp_size(desc.inner_size, constraints);
  if (record.x && record.y) desc.position = native::LogicalPosition{*record.x, *record.y};
  if (record.center) {
    if (auto monitor = platform_->primary_monitor())
      desc.position = native::centered_position(*monitor, desc.inner_size, constraints);
  }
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

  auto window = platform_->create_window(desc, window_events(record.label));
  if (!window) return "failed to create window";
  auto webview = window->create_webview(webview_spec(record, std::get<0>(url)));
  if (!webview) return "failed to create webview: the web view could not be created";

  {
    std::lock_guard lock(registry_mutex_);
    WindowEntry entry;
    entry.window = window;
    entry.order = next_order_++;
    windows_[record.label] = std::move(entry);
  }
  {
    std::lock_guard lock(registry_mutex_);
    WebviewEntry entry;
    entry.webview = webview;
    entry.handle = std::make_shared<WebviewHandle>(*platform_, webview, record.label);
    entry.window_label = record.label;
    entry.order = next_order_++;
    webviews_[record.label] = std::move(entry);
  }
  const boost::json::value created = {{"label", record.label}};
  events_.emit("orvane://webview-created", created);
  events_.emit("orvane://window-created", created);
  window->show();
  return std::nullopt;
}

native::WebviewSpec Application::webview_spec(const config::WindowConfig& record,
                                              const std::string& url) {
  native::WebviewSpec desc;
  desc.label = record.label;
  desc.url = url;
  desc.user_agent = record.user_agent;
  desc.incognito = record.incognito;
  desc.javascript_disabled = record.javascript_disabled;
  desc.visible = record.visible;
  desc.focus = record.focus;

  bridge::PageScriptOptions options;
  options.invoke_key = key_.text();
  options.os_name = std::string(bridge::platform_traits(bridge::build_platform()).os_name);
  options.window_label = record.label;
  options.webview_label = record.label;
  options.freeze_prototype = context_.config.app.security.freeze_prototype;
  options.zoom_hotkeys = record.zoom_hotkeys_enabled;
  for (const bridge::PageScript& script : bridge::assemble_page_scripts(options, ipc_script_))
    desc.scripts.push_back({script.source, script.main_frame_only});
  desc.bridge_relay_script = std::string(bridge::relay_script());

  const std::string label = record.label;
  const std::string origin = native::page_origin_of(url);
  desc.schemes["orvane"] = [this, origin](native::SchemeRequest request,
                                          std::shared_ptr<native::SchemeResponder> responder) {
    // Lookup and decompression run off the main thread.
    runtime_.spawn([this, origin, url = std::move(request.url), responder] {
      native::HttpResponse r =
          native::handle_local_request(url, origin, context_.assets, context_.config);
      responder->respond(
          to_scheme_response(r.status, std::move(r.headers), {r.body.begin(), r.body.end()}));
    });
  };
  desc.schemes["ipc"] = [this, label](native::SchemeRequest request,
                                      std::shared_ptr<native::SchemeResponder> responder) {
    handle_ipc_request(label, std::move(request), std::move(responder));
  };
  // Page loads are offered to the families' page-load hooks, which have nothing to do here.
  desc.on_page_load = [this, label](bool finished, const std::string& page) {
    if (finished && on_page_load_) on_page_load_(*this, label, page);
  };
  desc.on_message = [this, label](native::PostedMessage posted) {
    handle_posted_message(label, std::move(posted));
  };
  if (record.drag_drop_enabled) {
    desc.on_drag = [this, label](const native::DragEvent& drag) {
      static constexpr std::string_view kNames[] = {"orvane://drag-enter", "orvane://drag-over",
                                                    "orvane://drag-drop", "orvane://drag-leave"};
      boost::json::value payload;
      if (drag.kind != native::DragEvent::Kind::Leave) {
        boost::json::object o;
        if (drag.kind != native::DragEvent::Kind::Over) {
          boost::json::array paths;
          for (const std::string& p : drag.paths) paths.emplace_back(p);
          o["paths"] = std::move(paths);
        }
        o["position"] = {{"x", drag.x}, {"y", drag.y}};
        payload = std::move(o);
      }
      // Emitted on the next turn of the loop, to the label of the window.
      platform_->post([this, label, name = kNames[static_cast<int>(drag.kind)], payload] {
        events_.emit_to(bridge::EventTarget::any_label(label), name, payload);
      });
    };
  }
  return desc;
}

native::WindowEvents Application::window_events(const std::string& label) {
  native::WindowEvents e;
  e.on_close_requested = [this, label] { return close_requested(label); };
  e.on_destroyed = [this, label] { window_destroyed(label); };
  e.on_resized = [this, label](native::PhysicalSize size) {
    emit_to_window(label, "orvane://resize", {{"width", size.width}, {"height", size.height}});
  };
  e.on_moved = [this, label](native::PhysicalPosition p) {
    emit_to_window(label, "orvane://move", {{"x", p.x}, {"y", p.y}});
  };
  e.on_focus_changed = [this, label](bool focused) {
    emit_to_window(label, focused ? "orvane://focus" : "orvane://blur", nullptr);
  };
  e.on_scale_changed = [this, label](double scale, native::PhysicalSize size) {
    emit_to_window(
        label, "orvane://scale-change",
        {{"scaleFactor", scale}, {"size", {{"width", size.width}, {"height", size.height}}}});
  };
  e.on_theme_changed = [this, label](bool dark) {
    emit_to_window(label, "orvane://theme-changed", boost::json::string(dark ? "dark" : "light"));
  };
  return e;
}

void Application::emit_to_window(const std::string& label, std::string_view event,
                                 boost::json::value payload) {
  // A window's own events reach listeners of Any, and of Window or WebviewWindow with its label.
  events_.emit_matching(event, payload, [&label](const bridge::EventTarget& t) {
    using Kind = bridge::EventTarget::Kind;
    return t.kind == Kind::Any ||
           ((t.kind == Kind::Window || t.kind == Kind::WebviewWindow) && t.label == label);
  });
}

bool Application::close_requested(const std::string& label) {
  const bool vetoed =
      events_.has_page_listener("orvane://close-requested", [&](const bridge::EventTarget& t) {
        return (t.kind == bridge::EventTarget::Kind::Window ||
                t.kind == bridge::EventTarget::Kind::WebviewWindow) &&
               t.label == label;
      });
  emit_to_window(label, "orvane://close-requested", nullptr);
  return !vetoed;
}

void Application::window_destroyed(const std::string& label) {
  emit_to_window(label, "orvane://destroyed", nullptr);
  bool last = false;
  std::vector<std::shared_ptr<commands::ResourceTable>> released;
  {
    std::lock_guard lock(registry_mutex_);
    if (auto w = windows_.find(label); w != windows_.end()) {
      released.push_back(w->second.resources);
      windows_.erase(w);
    }
    std::erase_if(webviews_, [&](const auto& item) {
      if (item.second.window_label != label) return false;
      released.push_back(item.second.resources);
      return true;
    });
    last = windows_.empty();
  }
  // The window's and its web views' host objects go with them.
  for (auto& table : released) table->clear();
  // The last window gone: an exit request that nothing prevents.
  if (last) platform_->exit(0);
}

void Application::handle_ipc_request(const std::string& webview_label,
                                     native::SchemeRequest request,
                                     std::shared_ptr<native::SchemeResponder> responder) {
  bridge::HttpRequest http;
  http.method = std::move(request.method);
  http.url = std::move(request.url);
  for (auto& [name, value] : request.headers) http.headers.add(std::move(name), std::move(value));
  http.body = bridge::RequestBody(std::move(request.body_size), std::move(request.read_body));
  auto handle = std::dynamic_pointer_cast<WebviewHandle>(find(webview_label));
  const bridge::FetchContext context{
      [&] { return handle != nullptr; }, dispatcher_,
      bridge::CallerWebview{handle ? handle->window_label() : std::string(), webview_label},
      [this](std::function<void()> task) { runtime_.spawn(std::move(task)); }};
  bridge::handle_fetch(
      std::move(http), context, [responder = std::move(responder)](bridge::HttpResponse response) {
        responder->respond(to_scheme_response(response.status, std::move(response.headers),
                                              std::move(response.body)));
      });
}

void Application::handle_posted_message(const std::string& webview_label,
                                        native::PostedMessage posted) {
  auto handle = find(webview_label);
  if (!handle) return;
  if (posted.too_large) {
    handle->evaluate_script(bridge::console_error_script(bridge::too_large_text("message")));
    return;
  }
  // Parsing and everything after it run on the task runtime.
  runtime_.spawn([this, handle = std::move(handle), webview_label, posted = std::move(posted)] {
    auto taken = bridge::take_posted_message(posted.text, posted.url, dispatcher_);
    if (!taken) return;
    if (auto* error = std::get_if<std::string>(&*taken)) {
      handle->evaluate_script(bridge::console_error_script(*error));
      return;
    }
    auto invoke = std::get<bridge::InvokeRequest>(std::move(*taken));
    const std::uint32_t callback = invoke.callback;
    const std::uint32_t error = invoke.error;
    std::weak_ptr<bridge::WebviewPort> weak = handle;
    bridge::Resolver resolver([weak, callback, error](bridge::InvokeResponse response) {
      if (auto w = weak.lock())
        w->evaluate_script(bridge::message_transport_answer(response, callback, error));
    });
    dispatcher_.dispatch(std::move(invoke), std::move(resolver),
                         bridge::CallerWebview{handle->window_label(), webview_label});
  });
}

void Application::exit_cleanup() {
  // Commands still running finish first; then every host object that pages hold is released.
  runtime_.stop();
  app_resources_.clear();
  std::lock_guard lock(registry_mutex_);
  for (auto& [label, entry] : windows_) entry.resources->clear();
  for (auto& [label, entry] : webviews_) entry.resources->clear();
}

std::shared_ptr<bridge::WebviewPort> Application::find(const std::string& label) const {
  std::lock_guard lock(registry_mutex_);
  auto it = webviews_.find(label);
  return it == webviews_.end() ? nullptr : it->second.handle;
}

std::vector<std::shared_ptr<bridge::WebviewPort>> Application::all() const {
  std::lock_guard lock(registry_mutex_);
  std::vector<std::shared_ptr<bridge::WebviewPort>> out;
  for (const auto& [label, entry] : webviews_) out.push_back(entry.handle);
  return out;
}

std::shared_ptr<native::Window> Application::window(const std::string& label) const {
  std::lock_guard lock(registry_mutex_);
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.window;
}

std::vector<std::string> Application::window_labels() const {
  std::lock_guard lock(registry_mutex_);
  std::vector<std::pair<std::uint64_t, std::string>> ordered;
  for (const auto& [label, entry] : windows_) ordered.emplace_back(entry.order, label);
  std::sort(ordered.begin(), ordered.end());
  std::vector<std::string> out;
  for (auto& [order, label] : ordered) out.push_back(std::move(label));
  return out;
}

std::shared_ptr<native::Webview> Application::webview(const std::string& label) const {
  std::lock_guard lock(registry_mutex_);
  auto it = webviews_.find(label);
  return it == webviews_.end() ? nullptr : it->second.webview;
}

std::vector<std::pair<std::string, std::string>> Application::webview_labels() const {
  std::lock_guard lock(registry_mutex_);
  std::vector<std::tuple<std::uint64_t, std::string, std::string>> ordered;
  for (const auto& [label, entry] : webviews_)
    ordered.emplace_back(entry.order, entry.window_label, label);
  std::sort(ordered.begin(), ordered.end());
  std::vector<std::pair<std::string, std::string>> out;
  for (auto& [order, window, label] : ordered)
    out.emplace_back(std::move(window), std::move(label));
  return out;
}

std::shared_ptr<commands::ResourceTable> Application::window_resources(const std::string& label) {
  std::lock_guard lock(registry_mutex_);
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.resources;
}

std::shared_ptr<commands::ResourceTable> Application::webview_resources(const std::string& label) {
  std::lock_guard lock(registry_mutex_);
  auto it = webviews_.find(label);
  return it == webviews_.end() ? nullptr : it->second.resources;
}

// --- Start-up -----------------------------------------------------------------------------------

int run_application(StartupOptions options) {
  std::optional<bridge::InvokeKey> key;
  try {
    key.emplace(bridge::InvokeKey::generate());
  } catch (const config::EntropyError& e) {
    config::fatal("failed to generate the invoke key", e.what());
  }
  config::PackagedContext context = config::build_context_on_thread(options.make_context);
  auto platform = native::make_platform(context.config.identifier);
  if (!platform) config::fatal("error while running orvane application", "no native runtime");
  Application app(std::move(*key), std::move(context), std::move(platform));
  return app.run(std::move(options));
}

}  // namespace kq::app
