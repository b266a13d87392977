// Arbitrary bytes through the asset store's Brotli decoder. The first byte picks the mode. Without
// its high bit the rest is taken as a stream and decoded with an output limit of 2^(byte % 25)
// bytes (at most 16 MiB): the decoder must agree with the library's one-shot decoder given
// exactly one byte more room than the limit. With the high bit the rest, repeated up to eight
// times so that the output spans several buffers, is compressed first and must come back whole,
// and not at all with one byte less of limit.
#include <brotli/decode.h>
#include <brotli/encode.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/asset_store.hpp"
#include "outcome.hpp"

namespace {

void check(bool condition) {
  if (!condition) __builtin_trap();
}

std::vector<unsigned char> compress(std::string_view text, int quality) {
  std::vector<unsigned char> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
  std::size_t size = out.size();
  check(BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                              reinterpret_cast<const std::uint8_t*>(text.data()), &size,
                              out.data()));
  out.resize(size);
  return out;
}

// The whole stream decoded at once into `limit` + 1 bytes of room; nothing when it is invalid or
// does not fit in `limit`.
std::optional<std::string> decode_at_once(std::span<const unsigned char> stream,
                                          std::size_t limit) {
  const std::unique_ptr<std::uint8_t[]> room(new std::uint8_t[limit + 1]);
  std::size_t size = limit + 1;
  if (BrotliDecoderDecompress(stream.size(), stream.data(), &size, room.get()) !=
          BROTLI_DECODER_RESULT_SUCCESS ||
      size > limit)
    return std::nullopt;
  return std::string(reinterpret_cast<const char*>(room.get()), size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t mode = data[0];
  const std::span<const unsigned char> rest(data + 1, size - 1);

  if (mode & 0x80) {
    std::string text;
    for (int i = 0; i <= (mode & 7); ++i) text.append(rest.begin(), rest.end());
    const std::vector<unsigned char> stream = compress(text, (mode >> 3) % 12);
    check(kq::config::brotli_decompress(stream) == text);
    check(kq::config::brotli_decompress(stream, text.size()) == text);
    if (!text.empty())
      check(kq::fuzz::failure_of([&] {
              kq::config::brotli_decompress(stream, text.size() - 1);
            }).has_value());
    return 0;
  }

  const std::size_t limit = std::size_t{1} << (mode % 25);
  std::optional<std::string> decoded;
  if (!kq::fuzz::failure_of([&] { decoded = kq::config::brotli_decompress(rest, limit); }))
    check(decoded.has_value());
  check(!decoded || decoded->size() <= limit);
  check(decoded == decode_at_once(rest, limit));
  return 0;
}
