// Values fixed when the program is built (see cmake/BuildSettings.cmake).
#pragma once

#include <span>
#include <string_view>

namespace kq::config::build {

// The product web origin, an http or https URL whose path is "/".
extern const std::string_view web_origin;
// The main window's `url`: the product web origin unless a build chose otherwise.
extern const std::string_view window_url;

// One file of the front-end directory, compressed with Brotli, under its asset key.
struct PackedAsset {
  std::string_view key;
  std::span<const unsigned char> brotli;
};
// Every packed asset, ordered by key.
std::span<const PackedAsset> packed_assets();

}  // namespace kq::config::build
