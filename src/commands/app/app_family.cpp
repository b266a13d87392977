/*
 * Answers the "app" commands from one static table of rows, built by small helpers according to
 * how each command responds: a fact read from the packaged context, an action on every window, a
 * refusal, or the default icon as a resource. Handlers reach the host through the call they are
 * given, so the table holds no per-instance state. The bundle type comes from a 32-byte marker in
 * the program's data, which is read back at run time and mapped to a package name by its last
 * eight bytes.
 */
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

using bridge::Thread;
using Row = bridge::CommandTable<HostCall>::Row;

// A command answered with a fact of the packaged application.
template <class F>
Row fact(std::string_view name, F read) {
  // `read` is captured by value because the row lives in a static table, long after this helper
  // has returned.
  return {name, [read](HostCall& call) { return boost::json::value(read(call.host().context())); },
          Thread::Any};
}

// A command the desktop has no counterpart for, after its arguments have been read.
template <class F>
Row unsupported(std::string_view name, std::string_view what, F read_args) {
  // The row keeps `what` as a view, so it must point to text that lives as long as the static
  // table, such as a string literal.
  return {name,
          [what, read_args](HostCall& call) -> boost::json::value {
            // Runs first so that a missing or mistyped argument is reported as an argument error,
            // not hidden behind the not-supported failure.
            read_args(call.args());
            throw bridge::runtime_failure(not_supported_here(what));
          },
          Thread::Any};
}

// A command the catalogue lists that is answered as unknown.
Row unknown(std::string_view name) {
  return {name,
          [](HostCall& call) -> boost::json::value {
            // Having a row of its own gives the command this exact text on every call, without its
            // arguments being read.
            throw Failure("Command " + std::string(call.command()) + " not found");
          },
          Thread::Any};
}

// Shows or hides every window: the desktop has no application-wide switch.
Row all_windows(std::string_view name, bool show) {
  return {name,
          [show](HostCall& call) -> boost::json::value {
            Host& host = call.host();
            for (const std::string& label : host.window_labels()) {
              // The labels were listed beforehand, so a lookup can come back empty; such a window
              // is skipped and the rest are still handled.
              if (auto window = host.window(label)) {
                if (show) {
                  window->present();
                } else {
                  window->hide();
                }
              }
            }
            return nullptr;
          },
          Thread::Main};
}

boost::json::value default_window_icon(HostCall& call) {
  const config::PackagedContext& context = call.host().context();
  // An application without an icon answers null, not an error.
  if (!context.default_window_icon) return nullptr;
  const config::RgbaImageView& icon = *context.default_window_icon;
  // The context offers only a view of the pixels; they are copied so that the Image owns its data.
  auto image = std::make_shared<Image>(
      std::vector<std::uint8_t>(icon.rgba.begin(), icon.rgba.end()), icon.width, icon.height);
  // The image goes into the resource table of the calling web view, and what add returns is the
  // command's answer. Without a table there is no owner for the image, so the call fails.
  auto table = call.host().webview_resources(call.caller().webview_label);
  if (!table) throw Failure("failed to acquire webview reference");
  return table->add(std::move(image));
}

}  // namespace

const bridge::CommandTable<HostCall>& AppFamily::table() const {
  using config::PackagedContext;
  // Built on the first call and shared by every AppFamily, so a row must not capture `this` or a
  // particular host.
  static const bridge::CommandTable<HostCall> table = {
      fact("version",
           [](const PackagedContext& c) {
             return boost::json::string(c.package_info.version.to_string());
           }),
      fact("name",
           [](const PackagedContext& c) { return boost::json::string(c.package_info.name); }),
      fact("orvane_version",
           [](const PackagedContext&) { return boost::json::string(kShellVersion); }),
      fact("identifier",
           [](const PackagedContext& c) { return boost::json::string(c.config.identifier); }),
      fact("bundle_type",
           [](const PackagedContext&) {
             // The marker is read again on each call; nothing is cached.
             return boost::json::string(package_kind(read_package_kind_marker()));
           }),
      fact("supports_multiple_windows", [](const PackagedContext&) { return true; }),
      {"default_window_icon", default_window_icon, Thread::Any},
      all_windows("app_show", true),
      all_windows("app_hide", false),
      unsupported("set_app_theme", "setting the application theme",
                  [](const bridge::Args& args) { (void)args.optional<std::string>("theme"); }),
      unsupported("set_dock_visibility", "the dock",
                  [](const bridge::Args& args) { (void)args.required<bool>("visible"); }),
      unsupported("fetch_data_store_identifiers", "listing web view data stores",
                  [](const bridge::Args&) {}),
      unsupported("remove_data_store", "removing a web view data store",
                  [](const bridge::Args& args) { (void)args.required<ByteArray>("uuid"); }),
      unknown("register_listener"),
      unknown("remove_listener"),
  };
  return table;
}

}  // namespace kq::commands
