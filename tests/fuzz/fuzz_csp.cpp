// Arbitrary content security policy text: parsed and written back, and configured for a page with
// script and style nonce placeholders. The first byte picks which directives may be modified
// (all, none, all but script-src, all but style-src); the rest is the policy. The page's policy
// keeps every configured directive with its sources first, and adds to script-src and style-src
// exactly where allowed: 'self', the nonce the page got and the hashes.
#include <brotli/encode.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "config/asset_store.hpp"
#include "config/configuration.hpp"
#include "native/local_content.hpp"

namespace {

using kq::native::CspDirectives;

void check(bool condition) {
  if (!condition) __builtin_trap();
}

std::vector<unsigned char> compress(std::string_view text) {
  std::vector<unsigned char> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
  // Goes in as the room in `out` and comes back as the length of the stream, to which the resize
  // below cuts the buffer.
  std::size_t size = out.size();
  check(BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                              text.size(), reinterpret_cast<const std::uint8_t*>(text.data()),
                              &size, out.data()));
  out.resize(size);
  return out;
}

constexpr std::string_view kPage =
    "<!doctype html><script nonce=\"__ORVANE_SCRIPT_NONCE__\"></script>"
    "<style nonce=\"__ORVANE_STYLE_NONCE__\"></style>";

// `page` is declared first because `packed` is built from it and `store` from `packed`. `config`
// is rewritten for each input, so the fixture can't be const.
struct Fixture {
  std::vector<unsigned char> page = compress(kPage);
  std::vector<kq::config::build::PackedAsset> packed{{"/index.html", page}};
  kq::config::AssetStore store{
      packed,
      {{kq::config::CspHash::Kind::Script, "'sha256-s'"}},
      {{"/index.html", {{kq::config::CspHash::Kind::Style, "'sha256-t'"}}}}};
  kq::config::Configuration config = kq::config::make_configuration();
};

bool is_policy_space(char c) {
  return c == '\t' || c == '\n' || c == '\x0C' || c == '\r' || c == ' ';
}

// A word of a parsed policy: not empty, no policy whitespace or ";".
bool is_word(std::string_view word) {
  return !word.empty() && std::none_of(word.begin(), word.end(),
                                       [](char c) { return is_policy_space(c) || c == ';'; });
}

// Null means the directive is absent, which differs from a directive with an empty source list.
// The pointer leads into `policy` and lasts no longer than it.
const std::vector<std::string>* sources_of(const CspDirectives& policy, std::string_view name) {
  for (const auto& [n, sources] : policy)
    if (n == name) return &sources;
  return nullptr;
}

// The nonce the page got in place of its placeholder, after `marker`.
std::string nonce_after(std::string_view page, std::string_view marker) {
  const std::size_t at = page.find(marker);
  check(at != std::string_view::npos);
  // In `kPage` the script marker starts at 15 and is 15 characters long, so the value runs from 30
  // up to the next quote.
  const std::size_t start = at + marker.size();
  return std::string(page.substr(start, page.find('"', start) - start));
}

void check_added(const CspDirectives& base, const CspDirectives& policy, std::string_view name,
                 bool modified, std::string_view page, std::string_view marker,
                 std::string_view hash) {
  const std::vector<std::string>* configured = sources_of(base, name);
  const std::vector<std::string>* sent = sources_of(policy, name);
  if (!modified) {
    // An unmodified directive goes with an unmodified tag: the placeholder is still in the page,
    // and the directive is sent with its configured sources or, if it was not configured, not at
    // all.
    check(page.find(std::string(marker) + "__ORVANE_") != std::string_view::npos);
    check(configured ? sent && *sent == *configured : !sent);
    return;
  }
  check(sent != nullptr);
  // Order counts, as the lists are compared whole. For script-src a configured `data:` becomes
  // `data: 'self' 'nonce-N' 'sha256-s'`, with N the page's nonce; a configured 'self' keeps its
  // place and isn't added again.
  std::vector<std::string> expected = configured ? *configured : std::vector<std::string>{};
  if (std::find(expected.begin(), expected.end(), "'self'") == expected.end())
    expected.emplace_back("'self'");
  expected.push_back("'nonce-" + nonce_after(page, marker) + "'");
  expected.emplace_back(hash);
  check(*sent == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Fixture fixture;
  if (size == 0) return 0;
  const std::uint8_t mode = data[0] & 3;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

  const CspDirectives base = kq::native::parse_csp(text);
  for (std::size_t i = 0; i < base.size(); ++i) {
    const std::string& name = base[i].first;
    check(is_word(name));
    check(std::none_of(name.begin(), name.end(), [](char c) { return c >= 'A' && c <= 'Z'; }));
    // Names hold no capitals by now, so plain comparison finds repeats: `IMG-SRC a; img-src b`
    // must not give two entries.
    for (std::size_t j = 0; j < i; ++j) check(base[j].first != name);
    for (const std::string& source : base[i].second) check(is_word(source));
  }
  // Compares parsed forms, not text, since spacing and letter case in the input needn't survive.
  check(kq::native::parse_csp(kq::native::serialize_csp(base)) == base);

  kq::config::SecurityConfig& security = fixture.config.app.security;
  security.csp = std::string(text);
  // Each of the four modes assigns this setting, so nothing is left over from the input before.
  if (mode == 0) security.disable_asset_csp_modification = false;
  if (mode == 1) security.disable_asset_csp_modification = true;
  if (mode == 2) security.disable_asset_csp_modification = std::vector<std::string>{"script-src"};
  if (mode == 3) security.disable_asset_csp_modification = std::vector<std::string>{"style-src"};

  const kq::native::AssetAnswer answer =
      kq::native::lookup_asset("/", fixture.store, fixture.config);
  check(answer.csp.has_value());
  const CspDirectives policy = kq::native::parse_csp(*answer.csp);
  // At most script-src and style-src can be added. With just `img-src x` configured, mode 0 gives
  // three directives, mode 2 two and mode 1 one. The lower bound also keeps `policy[i]` in range
  // below.
  check(policy.size() >= base.size() && policy.size() <= base.size() + 2);
  for (std::size_t i = 0; i < base.size(); ++i) {
    check(policy[i].first == base[i].first && policy[i].second.size() >= base[i].second.size());
    // std::equal reads as many sources from `policy` as `base` has; the size check above keeps
    // that within the list.
    check(std::equal(base[i].second.begin(), base[i].second.end(), policy[i].second.begin()));
  }
  for (std::size_t i = base.size(); i < policy.size(); ++i)
    check(policy[i].first == "script-src" || policy[i].first == "style-src");
  if (mode == 1) check(*answer.csp == kq::native::serialize_csp(base));

  // Where a directive may be modified, its nonce is read from the page in the same answer, so a
  // policy whose nonce differs from the one in the tag fails. The style hash is the one the store
  // lists under `/index.html`.
  check_added(base, policy, "script-src", security.may_modify_csp("script-src"), answer.bytes,
              "<script nonce=\"", "'sha256-s'");
  check_added(base, policy, "style-src", security.may_modify_csp("style-src"), answer.bytes,
              "<style nonce=\"", "'sha256-t'");
  return 0;
}
