// Arbitrary request URLs and asset paths against the product assets and a small store with
// fallbacks, a corrupt entry and nonce placeholders, with and without a content security policy.
#include <brotli/encode.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "config/asset_store.hpp"
#include "config/build_settings.hpp"
#include "config/configuration.hpp"
#include "native/local_content.hpp"
#include "outcome.hpp"

namespace {

using kq::config::build::PackedAsset;

void check(bool condition) {
  if (!condition) std::abort();
}

std::vector<unsigned char> compress(std::string_view text, bool truncate) {
  std::vector<unsigned char> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
  std::size_t size = out.size();
  check(BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                              text.size(), reinterpret_cast<const std::uint8_t*>(text.data()),
                              &size, out.data()));
  // The encoder has replaced the capacity in `size` with the stream's length; keeping half of it
  // leaves a stream that ends too early to decode.
  out.resize(truncate ? size / 2 : size);
  return out;
}

struct Fixture {
  // Members initialise in declaration order, so `data` has to stay ahead of the tables that take
  // its entries, and the tables ahead of the stores built from them. The tables pick entries by
  // index: 0 is HTML with a byte that is not valid UTF-8, 1 the cut stream, 2 the page with
  // placeholders.
  std::vector<std::vector<unsigned char>> data{
      compress("<p>\xFF</p>", false),
      compress("corrupt entry corrupt entry", true),
      compress("<!doctype html><script nonce=\"__ORVANE_SCRIPT_NONCE__\"></script>"
               "<style nonce=\"__ORVANE_STYLE_NONCE__\"></style>",
               false),
      compress("\x89PNG\r\n\x1A\n", false),
      compress("<p>sub</p>", false),
  };
  // Ordered by key. `packed` has no "/index.html", so lookups in it can fail.
  std::vector<PackedAsset> packed{
      {"/a.html", data[0]},       {"/b", data[1]}, {"/b.html", data[2]}, {"/c.png", data[3]},
      {"/d/index.html", data[4]},
  };
  // Here `/b` is the corrupt entry again, but with no `/b.html` beside it, and `/index.html`
  // exists.
  std::vector<PackedAsset> packed_with_index{
      {"/a.html", data[0]},
      {"/b", data[1]},
      {"/c.png", data[3]},
      {"/index.html", data[2]},
  };
  kq::config::AssetStore product{kq::config::build::packed_assets()};
  kq::config::AssetStore small{packed, {{kq::config::CspHash::Kind::Script, "'sha256-x'"}}};
  kq::config::AssetStore small_with_index{packed_with_index};
  kq::config::Configuration plain = kq::config::make_configuration();
  kq::config::Configuration with_policy = [] {
    kq::config::Configuration c = kq::config::make_configuration();
    c.app.security.csp = std::string("default-src 'self'; style-src 'unsafe-inline'");
    c.app.security.headers = {{{"X-Test", "1"}}};
    return c;
  }();
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Fixture fixture;
  if (size == 0) return 0;
  // Bits 0 and 1 pick the store (2 and 3 both mean `small_with_index`), bit 2 the policy, bit 3
  // the direct lookup and bit 4 the URL prefix. For example 0x0D is 8 + 4 + 1: a direct lookup in
  // `small` with the policy.
  const std::uint8_t mode = data[0];
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);

  const kq::config::AssetStore& store = (mode & 3) == 0   ? fixture.product
                                        : (mode & 3) == 1 ? fixture.small
                                                          : fixture.small_with_index;
  const kq::config::Configuration& config = (mode & 4) ? fixture.with_policy : fixture.plain;

  if (mode & 8) {
    auto result = kq::fuzz::outcome([&] { return kq::native::lookup_asset(input, store, config); });
    if (const auto* answer = std::get_if<kq::native::AssetAnswer>(&result)) {
      check(!answer->content_type.empty());
    } else {
      check(std::get<std::string>(result).starts_with("asset not found: "));
      // Compares addresses: `small` is the one store allowed to miss, so a failed lookup in either
      // of the others stops the run.
      check(&store == &fixture.small);
    }
    return 0;
  }

  std::string url;
  if (mode & 16) url = "orvane://localhost/";
  url += input;
  const std::string origin = kq::native::page_origin_of(url);
  check(origin == "null" || origin.find("://") != std::string::npos);
  const kq::http::Response response = kq::native::handle_local_request(url, origin, store, config);
  check(response.status == 200 || response.status == 500);
  check(response.status == 500 ? &store == &fixture.small : true);
  // The length header has to come last and match the body's size in bytes, so a body of 3 bytes
  // needs "3".
  check(!response.headers.empty() && response.headers.back().first == "content-length" &&
        response.headers.back().second == std::to_string(response.body.size()));
  return 0;
}
