// The translation of a window record of the configuration into what the platform builds: the
// window's description and its web view's. Pure: no window, no display.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "config/configuration.hpp"
#include "native/geometry.hpp"
#include "native/platform.hpp"

namespace kq::app {

// Whether a label has only alphanumeric characters, `-`, `/`, `:` and `_`.
bool is_valid_label(std::string_view label);

// The web view's first location: an external URL as it is, an application path resolved against
// the application URL ("index.html", "/index.html" and "" are the application URL itself). Throws
// Failure for a data URL.
std::string resolve_window_url(const std::string& url, const std::string& app_url);

// The window of a record: its size clamped to the record's limits, its position as given or, for a
// centred window, centred on `primary` (when there is a monitor).
native::WindowDescription window_description(const config::WindowConfig& record,
                                             const std::optional<native::Monitor>& primary);

// What every web view's page scripts are given besides its record.
struct PageSettings {
  std::string invoke_key;
  std::string os_name;
  bool freeze_prototype = false;
  std::string ipc_script;  // rendered once per process
};

// The web view of a record at `url`, with its page scripts and the bridge relay; the scheme
// handlers and the callbacks are left to the caller.
native::WebviewDescription webview_description(const config::WindowConfig& record,
                                               const std::string& url, const PageSettings& page);

}  // namespace kq::app
