/*
 * Finds packed assets by key and decompresses them on each request, keeping no decompressed copy.
 * Lookups share one binary search over an array the store only views, while the content-security
 * hashes are its own. Decompression reports trouble by throwing Failure, which get turns into an
 * empty result.
 */
#include "config/asset_store.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>

#include "base/failure.hpp"

namespace kq::config {

AssetStore::AssetStore(std::span<const build::PackedAsset> assets,
                       std::vector<CspHash> global_hashes,
                       std::vector<std::pair<std::string, std::vector<CspHash>>> page_hashes)
    : assets_(assets),
      global_hashes_(std::move(global_hashes)),
      page_hashes_(std::move(page_hashes)) {}

const build::PackedAsset* AssetStore::find(std::string_view key) const {
  // lower_bound gives the first key not less than the wanted one, so equality is still checked:
  // with keys "a" and "c", looking for "b" lands on "c" and returns null.
  auto it =
      std::lower_bound(assets_.begin(), assets_.end(), key,
                       [](const build::PackedAsset& a, std::string_view k) { return a.key < k; });
  return it != assets_.end() && it->key == key ? &*it : nullptr;
}

bool AssetStore::contains(std::string_view key) const {
  // Nothing is decompressed here, so this can be true for a key whose get returns nothing.
  return find(key) != nullptr;
}

std::optional<std::string> AssetStore::get(std::string_view key) const {
  const build::PackedAsset* asset = find(key);
  if (asset == nullptr) return std::nullopt;
  try {
    return brotli_decompress(asset->brotli);
  } catch (const Failure&) {
    return std::nullopt;  // a packed asset that does not decompress is not there
  }
}

std::vector<CspHash> AssetStore::csp_hashes(std::string_view html_key) const {
  std::vector<CspHash> out = global_hashes_;
  // The scan does not stop at a match, so a key listed twice contributes both lists; an unlisted
  // key gets the global hashes alone.
  for (const auto& [key, hashes] : page_hashes_) {
    if (key == html_key) out.insert(out.end(), hashes.begin(), hashes.end());
  }
  return out;
}

std::string brotli_decompress(std::span<const unsigned char> compressed, std::size_t limit) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!state) throw Failure("the Brotli decoder could not be created");

  constexpr std::size_t kBuffer = 4096;
  std::array<std::uint8_t, kBuffer> in_buf;
  std::array<std::uint8_t, kBuffer> out_buf;
  std::string out;
  std::size_t consumed = 0;
  std::size_t avail_in = 0;
  const std::uint8_t* next_in = in_buf.data();
  for (;;) {
    // Refill only once the decoder has used up the buffer, or unread bytes would be overwritten.
    // An input of 10000 bytes arrives as 4096, 4096 and 1808.
    if (avail_in == 0 && consumed < compressed.size()) {
      const std::size_t n = std::min(kBuffer, compressed.size() - consumed);
      std::copy_n(compressed.data() + consumed, n, in_buf.data());
      consumed += n;
      next_in = in_buf.data();
      avail_in = n;
    }
    std::size_t avail_out = kBuffer;
    std::uint8_t* next_out = out_buf.data();
    const BrotliDecoderResult r = BrotliDecoderDecompressStream(state.get(), &avail_in, &next_in,
                                                                &avail_out, &next_out, nullptr);
    const std::size_t produced = kBuffer - avail_out;
    // Checked before appending, so `out` never grows past the limit; exactly `limit` bytes are
    // accepted.
    if (out.size() + produced > limit)
      throw Failure("the Brotli stream decompresses to more than " + std::to_string(limit) +
                    " bytes");
    out.append(reinterpret_cast<const char*>(out_buf.data()), produced);
    switch (r) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        // Without this check a truncated stream would loop forever, as no refill can follow. Empty
        // input ends here too.
        if (avail_in == 0 && consumed == compressed.size())
          throw Failure("the Brotli stream is truncated");
        break;
      // The next pass offers an empty output buffer and continues with the input still unread.
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        break;
      default:
        throw Failure("the Brotli stream is invalid");
    }
  }
}

}  // namespace kq::config
