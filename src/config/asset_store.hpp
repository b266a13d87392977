// The asset store: the packed front-end files, Brotli-compressed, under their asset keys.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/build_settings.hpp"

namespace kq::config {

// A content-security hash of an HTML asset, for a script or a style.
struct CspHash {
  enum class Kind { Script, Style };
  Kind kind;
  std::string value;  // for example "'sha256-...'"
};

class AssetStore {
 public:
  // `assets` must be ordered by key and outlive the store.
  explicit AssetStore(std::span<const build::PackedAsset> assets,
                      std::vector<CspHash> global_hashes = {},
                      std::vector<std::pair<std::string, std::vector<CspHash>>> page_hashes = {});

  // The asset's bytes, decompressed afresh; nothing when the key is absent or does not decompress.
  std::optional<std::string> get(std::string_view key) const;
  bool contains(std::string_view key) const;

  // The global script hashes followed by the hashes of the page with this key.
  std::vector<CspHash> csp_hashes(std::string_view html_key) const;

  // Called once when the event loop is ready; the embedded store has nothing to do.
  void setup() const {}

 private:
  const build::PackedAsset* find(std::string_view key) const;

  std::span<const build::PackedAsset> assets_;
  std::vector<CspHash> global_hashes_;
  std::vector<std::pair<std::string, std::vector<CspHash>>> page_hashes_;
};

// Decompresses a Brotli stream through 4096-byte buffers. Throws Failure when the stream is
// invalid, truncated or would grow past `limit` bytes.
std::string brotli_decompress(std::span<const unsigned char> compressed,
                              std::size_t limit = std::size_t{1} << 30);

}  // namespace kq::config
