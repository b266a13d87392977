#include "config/configuration.hpp"

#include <algorithm>

#include "config/build_settings.hpp"

namespace kq::config {

bool SecurityConfig::may_modify_csp(std::string_view directive) const {
  if (const bool* all = std::get_if<bool>(&disable_asset_csp_modification)) return !*all;
  const auto& names = std::get<std::vector<std::string>>(disable_asset_csp_modification);
  return std::find(names.begin(), names.end(), directive) == names.end();
}

std::string Configuration::app_url() const {
  if (build.frontend_dist) {
    if (const auto* url = std::get_if<FrontendUrl>(&*build.frontend_dist)) return url->url;
  }
  return std::string(kLocalContentUrl);
}

static WindowConfig main_window() {
  WindowConfig w;
  w.label = "main";
  w.create = true;
  w.url = std::string(build::window_url);
  w.title = "KarvelQorva";
  w.width = 1200;
  w.height = 820;
  w.min_width = 960;
  w.min_height = 600;
  w.center = true;
  w.drag_drop_enabled = true;
  return w;
}

Configuration make_configuration() {
  Configuration c;
  c.product_name = "KarvelQorva";
  c.version = "1.0.0";
  c.identifier = "ai.karvel.qorva";
  c.app.windows.push_back(main_window());
  c.build.dev_url = "http://localhost:1420/";
  c.build.frontend_dist = FrontendDirectory{"../www"};
  c.bundle.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                    "icons/icon.icns", "icons/icon.ico"};
  return c;
}

}  // namespace kq::config
