#include "commands/app/app_family.hpp"

#include <boost/json/array.hpp>

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "base/failure.hpp"
#include "base/os.hpp"
#include "bridge/arguments.hpp"
#include "commands/image/image.hpp"

namespace kq::commands {

namespace {

// What orvane_version answers; the version command reads the application's own version from the
// package info instead.
constexpr std::string_view kShellVersion = "2.11.5";

constexpr std::size_t kMarkerSize = 32;
constexpr std::string_view kMarkerPrefix = "__KQ_PACKAGE_KIND_MARKER";  // 24 bytes
constexpr std::string_view kMarkerKindAsBuilt = "_VAR_UNK";
// 24 bytes of prefix and 8 of kind make 32. package_kind cuts the marker at the prefix's length,
// so a changed prefix or tail has to keep this sum.
static_assert(kMarkerPrefix.size() + kMarkerKindAsBuilt.size() == kMarkerSize);

}  // namespace

}  // namespace kq::commands

// The package-kind marker, in writable data so that a packaging step can overwrite its last eight
// bytes in the executable. No terminating zero is counted in its length.
extern "C" {
// The extra element holds the literal's terminating zero, since C++ does not let a 32-character
// literal initialize a char[32].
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
  // Copied byte by byte because the string functions do not accept a pointer to volatile.
  for (std::size_t i = 0; i < kMarkerSize; ++i) out[i] = marker[i];
  return out;
}

// The length and prefix must match before the tail is looked up. A marker ending in "_VAR_DEB"
// gives "deb"; one ending in "_VAR_UNK" matches no entry and falls through to "app", as does a
// marker of 31 bytes.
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

namespace {

using bridge::command;
using bridge::optional;
using bridge::required;
using bridge::Thread;
using config::PackagedContext;

// A command answered with a fact of the packaged application.
template <class F>
auto fact(F read) {
  return [read](HostCall& call) { return read(call.host().context()); };
}

// A command the desktop has no counterpart for, after its arguments have been read.
auto unsupported(std::string_view what) {
  return [what](HostCall&, const auto&...) {
    throw bridge::runtime_failure(not_supported_here(what));
  };
}

// A command the catalogue lists that is answered as unknown.
void unknown(HostCall& call) {
  throw Failure("Command " + std::string(call.command()) + " not found");
}

// Shows or hides every window: the desktop has no application-wide switch.
auto all_windows(bool show) {
  return [show](HostCall& call) {
    Host& host = call.host();
    for (const std::string& label : host.window_labels()) {
      if (auto window = host.window(label)) {
        if (show) {
          window->present();
        } else {
          window->hide();
        }
      }
    }
  };
}

boost::json::value default_window_icon(HostCall& call) {
  const PackagedContext& context = call.host().context();
  if (!context.default_window_icon) return nullptr;
  const config::RgbaImageView& icon = *context.default_window_icon;
  auto image = std::make_shared<Image>(
      std::vector<std::uint8_t>(icon.rgba.begin(), icon.rgba.end()), icon.width, icon.height);
  auto table = call.host().webview_resources(call.caller().webview_label);
  if (!table) throw Failure("failed to acquire webview reference");
  return table->add(std::move(image));
}

}  // namespace

// The table's thread is Any: only showing and hiding windows needs the main thread.
const bridge::CommandTable<HostCall>& AppFamily::table() const {
  static const bridge::CommandTable<HostCall> table(
      {
          command("version").answers(fact([](const PackagedContext& c) {
            return boost::json::string(c.package_info.version.to_string());
          })),
          command("name").answers(fact(
              [](const PackagedContext& c) { return boost::json::string(c.package_info.name); })),
          command("orvane_version").answers(fact([](const PackagedContext&) {
            return boost::json::string(kShellVersion);
          })),
          command("identifier").answers(fact([](const PackagedContext& c) {
            return boost::json::string(c.config.identifier);
          })),
          command("bundle_type").answers(fact([](const PackagedContext&) {
            return boost::json::string(package_kind(read_package_kind_marker()));
          })),
          command("supports_multiple_windows").answers(fact([](const PackagedContext&) {
            return true;
          })),
          command("default_window_icon").answers(default_window_icon),
          command("app_show").marked({.thread = Thread::Main}).answers(all_windows(true)),
          command("app_hide").marked({.thread = Thread::Main}).answers(all_windows(false)),
          command("set_app_theme", optional<std::string>("theme"))
              .answers(unsupported("setting the application theme")),
          command("set_dock_visibility", required<bool>("visible"))
              .answers(unsupported("the dock")),
          command("fetch_data_store_identifiers")
              .answers(unsupported("listing web view data stores")),
          command("remove_data_store", required<ByteArray>("uuid"))
              .answers(unsupported("removing a web view data store")),
          command("register_listener").answers(unknown),
          command("remove_listener").answers(unknown),
      },
      Thread::Any);
  return table;
}

}  // namespace kq::commands
