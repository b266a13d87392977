// The packaged context: the constant bundle the application is assembled from.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "config/asset_store.hpp"
#include "config/capabilities.hpp"
#include "config/configuration.hpp"
#include "config/default_icon.hpp"
#include "config/package_info.hpp"

namespace kq::config {

struct PackagedContext {
  Configuration config;
  AssetStore assets;
  std::optional<RgbaImageView> default_window_icon;
  std::optional<std::vector<unsigned char>> app_icon;
  PackageInfo package_info;
  Pattern pattern = Pattern::Brownfield;
  AclCatalogue catalogue;
  AccessTables tables;
  std::optional<std::vector<std::string>> family_global_scripts;
};

// Builds the program's packaged context.
PackagedContext make_packaged_context();

// Builds a context on the thread "generated orvane context creation" with an 8 MiB stack and
// waits for it. Ends the process with status 101 and a report on standard error when the thread
// cannot be started or `make` fails.
PackagedContext build_context_on_thread(const std::function<PackagedContext()>& make);

}  // namespace kq::config
