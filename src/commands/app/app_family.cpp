#include "commands/app/app_family.hpp"

#include <boost/json/array.hpp>

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "bridge/arguments.hpp"
#include "commands/image/image.hpp"

namespace kq::commands {

namespace {

constexpr std::string_view kShellVersion = "2.11.5";

constexpr std::array<std::string_view, 15> kCommands = {"version",
                                                        "name",
                                                        "orvane_version",
                                                        "identifier",
                                                        "bundle_type",
                                                        "supports_multiple_windows",
                                                        "register_listener",
                                                        "remove_listener",
                                                        "app_show",
                                                        "app_hide",
                                                        "default_window_icon",
                                                        "set_app_theme",
                                                        "set_dock_visibility",
                                                        "fetch_data_store_identifiers",
                                                        "remove_data_store"};

constexpr std::size_t kMarkerSize = 32;
constexpr std::string_view kMarkerPrefix = "__KQ_PACKAGE_KIND_MARKER";  // 24 bytes
constexpr std::string_view kMarkerKindAsBuilt = "_VAR_UNK";
static_assert(kMarkerPrefix.size() + kMarkerKindAsBuilt.size() == kMarkerSize);

}  // namespace

}  // namespace kq::commands

// The package-kind marker, in writable data so that a packaging step can overwrite its last eight
// bytes in the executable. No terminating zero is counted in its length.
extern "C" {
[[gnu::used]] char kq_package_kind_marker[kq::commands::kMarkerSize + 1] =
    "__KQ_PACKAGE_KIND_MARKER_VAR_UNK";
}

namespace kq::commands {

std::string_view package_kind_marker_prefix() {
  return kMarkerPrefix;
}

std::string read_package_kind_marker() {
  // Read through a volatile pointer so that the compiler cannot fold the marker as built.
  const volatile char* marker = kq_package_kind_marker;
  std::string out(kMarkerSize, '\0');
  for (std::size_t i = 0; i < kMarkerSize; ++i) out[i] = marker[i];
  return out;
}

std::string package_kind(std::string_view marker) {
  struct Kind {
    std::string_view tail, name;
  };
  constexpr std::array<Kind, 5> kKinds = {{{"_VAR_DEB", "deb"},
                                           {"_VAR_RPM", "rpm"},
                                           {"_VAR_APP", "appimage"},
                                           {"_VAR_MSI", "msi"},
                                           {"_VAR_NSS", "nsis"}}};
  if (marker.size() == kMarkerSize && marker.starts_with(kMarkerPrefix)) {
    const std::string_view tail = marker.substr(kMarkerPrefix.size());
    for (const Kind& k : kKinds) {
      if (tail == k.tail) return std::string(k.name);
    }
  }
  return "app";
}

bool AppFamily::has_command(std::string_view command) const {
  for (auto c : kCommands) {
    if (c == command) return true;
  }
  return false;
}

void AppFamily::invoke(bridge::Invocation call) {
  using bridge::InvokeResponse;
  const bridge::Args args(call);
  const std::string& cmd = call.command;
  const config::PackagedContext& context = host_.context();
  const auto string_answer = [&](std::string_view text) {
    call.resolver.resolve(InvokeResponse::ok_value(boost::json::string(text)));
  };
  const auto unsupported = [&](std::string_view what) {
    call.resolver.reject("runtime error: " + std::string(what) + " is not supported on Linux");
  };
  try {
    if (cmd == "version") {
      string_answer(context.package_info.version.to_string());
    } else if (cmd == "name") {
      string_answer(context.package_info.name);
    } else if (cmd == "orvane_version") {
      string_answer(kShellVersion);
    } else if (cmd == "identifier") {
      string_answer(context.config.identifier);
    } else if (cmd == "bundle_type") {
      string_answer(package_kind(read_package_kind_marker()));
    } else if (cmd == "supports_multiple_windows") {
      call.resolver.resolve(InvokeResponse::ok_value(true));
    } else if (cmd == "default_window_icon") {
      if (!context.default_window_icon) {
        call.resolver.resolve(InvokeResponse::ok_value(nullptr));
        return;
      }
      const config::RgbaImageView& icon = *context.default_window_icon;
      auto image = std::make_shared<Image>(
          std::vector<std::uint8_t>(icon.rgba.begin(), icon.rgba.end()), icon.width, icon.height);
      auto table = host_.webview_resources(call.caller.webview_label);
      if (!table) {
        call.resolver.reject("failed to acquire webview reference");
        return;
      }
      call.resolver.resolve(InvokeResponse::ok_value(table->add(std::move(image))));
    } else if (cmd == "app_show" || cmd == "app_hide") {
      // The desktop has no application-wide switch: every window is shown or hidden.
      const bool show = cmd == "app_show";
      host_.platform().run_on_main([this, show] {
        for (const std::string& label : host_.window_labels()) {
          if (auto window = host_.window(label)) {
            if (show) {
              window->present();
            } else {
              window->hide();
            }
          }
        }
      });
      call.resolver.resolve(InvokeResponse::ok_value(nullptr));
    } else if (cmd == "set_app_theme") {
      (void)args.optional<std::string>("theme");
      unsupported("setting the application theme");
    } else if (cmd == "set_dock_visibility") {
      (void)args.required<bool>("visible");
      unsupported("the dock");
    } else if (cmd == "fetch_data_store_identifiers") {
      unsupported("listing web view data stores");
    } else if (cmd == "remove_data_store") {
      (void)args.required<ByteArray>("uuid");
      unsupported("removing a web view data store");
    } else {
      // register_listener, remove_listener and anything unknown.
      call.resolver.reject("Command " + cmd + " not found");
    }
  } catch (const bridge::ArgError& e) {
    call.resolver.reject(e.what());
  } catch (const ImageError& e) {
    call.resolver.reject(e.what());
  }
}

}  // namespace kq::commands
