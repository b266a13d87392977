#include "native/local_content.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "base/failure.hpp"
#include "config/build_settings.hpp"
#include "config/log.hpp"

namespace kq::native {
namespace {

using config::CspHash;
using Headers = std::vector<std::pair<std::string, std::string>>;

constexpr std::string_view kOrigin = "https://qorva.karvel.ai";
const std::string kFffd = "\xEF\xBF\xBD";

// An asset store built from plain files, compressed here. A corrupt file holds a truncated stream.
struct TestFile {
  std::string key;
  std::string content;
  bool corrupt = false;
};

class TestAssets {
 public:
  explicit TestAssets(std::vector<TestFile> files, std::vector<CspHash> global_hashes = {},
                      std::vector<std::pair<std::string, std::vector<CspHash>>> page_hashes = {})
      : files_(sorted(std::move(files))),
        packed_(pack(files_, compressed_)),
        store_(packed_, std::move(global_hashes), std::move(page_hashes)) {}

  const config::AssetStore& store() const { return store_; }

 private:
  static std::vector<TestFile> sorted(std::vector<TestFile> files) {
    std::sort(files.begin(), files.end(),
              [](const TestFile& a, const TestFile& b) { return a.key < b.key; });
    return files;
  }
  static std::vector<config::build::PackedAsset> pack(
      const std::vector<TestFile>& files, std::vector<std::vector<unsigned char>>& compressed) {
    std::vector<config::build::PackedAsset> out;
    compressed.reserve(files.size());
    for (const TestFile& file : files) {
      std::vector<unsigned char> data(BrotliEncoderMaxCompressedSize(file.content.size()) + 16);
      std::size_t size = data.size();
      EXPECT_TRUE(BrotliEncoderCompress(
          /*quality=*/4, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, file.content.size(),
          reinterpret_cast<const std::uint8_t*>(file.content.data()), &size, data.data()));
      data.resize(file.corrupt ? size / 2 : size);
      compressed.push_back(std::move(data));
      out.push_back({file.key, compressed.back()});
    }
    return out;
  }

  std::vector<TestFile> files_;
  std::vector<std::vector<unsigned char>> compressed_;
  std::vector<config::build::PackedAsset> packed_;
  config::AssetStore store_;
};

const std::string kPng = std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16);
const std::string kIndex = "<!doctype html><title>test index</title>";

std::vector<TestFile> test_files(bool with_index) {
  std::vector<TestFile> files{
      {"/a.txt", "hello"},
      {"/b.css", "body { margin: 0 }"},
      {"/c.svg", "<?xml version=\"1.0\"?><svg xmlns=\"http://www.w3.org/2000/svg\"/>"},
      {"/d.json", "{\"a\": 1}"},
      {"/x.png", kPng},
      {"/png.txt", kPng},
      {"/e.js", "<html><body></body></html>"},
      {"/noext", "plain words"},
      {"/page.html", "<p>page</p>"},
      {"/my page.html", "<p>with a blank</p>"},
      {"/caf" + kFffd + ".txt", "replacement in the name"},
      {"/sub/index.html", "<p>sub</p>"},
      {"/bad.html", "<p>\xFF\xC3</p>"},
      {"/bad.txt", "x\xFF\xC3y"},
      {"/broken", "this entry does not decompress", true},
      {"/broken.html", "<p>broken fallback</p>"},
  };
  if (with_index) files.push_back({"/index.html", kIndex});
  return files;
}

// Collects the records logged while it lives.
class LogCapture {
 public:
  LogCapture()
      : previous_(config::set_log_sink([this](config::LogLevel level, std::string_view message) {
          records.emplace_back(level, std::string(message));
        })) {}
  ~LogCapture() { config::set_log_sink(std::move(previous_)); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::pair<config::LogLevel, std::string>> records;

 private:
  config::LogSink previous_;
};

const config::AssetStore& product_store() {
  static const config::AssetStore store(config::build::packed_assets());
  return store;
}

std::string product_page() {
  return product_store().get("/index.html").value();
}

TEST(LocalContentProductTest, EveryLocalUrlAnswersTheBuiltInPage) {
  const config::Configuration config = config::make_configuration();
  const std::string page = product_page();
  ASSERT_TRUE(page.starts_with("<!doctype html>"));
  for (std::string_view url : {
           "orvane://localhost",
           "orvane://localhost/",
           "orvane://localhost/index.html",
           "orvane://localhost/index",
           "orvane://localhost/missing.js",
           "orvane://localhost/?x=1#top",
           "orvane://localhost/index.html#top",
           "orvane://localhost/a%20b/",
           "orvane://localhost/%E9",
           "orvane://localhost//",
           "orvane://otherhost/index.html",
           "https://qorva.karvel.ai/",
           "",
       }) {
    SCOPED_TRACE(url);
    const http::Response response = handle_local_request(url, kOrigin, product_store(), config);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(http::as_text(response.body), page);
    EXPECT_EQ(response.headers.items(),
              (Headers{{"Access-Control-Allow-Origin", std::string(kOrigin)},
                       {"Content-Type", "text/html"},
                       {"content-length", std::to_string(page.size())}}));
  }
}

TEST(LocalContentProductTest, PageOriginOfTheProductWebOrigin) {
  EXPECT_EQ(page_origin_of(config::build::web_origin) + "/", config::build::web_origin);
  EXPECT_EQ(page_origin_of("https://qorva.karvel.ai/"), kOrigin);
}

TEST(LocalContentTest, RequestsAnswerTheirAsset) {
  const TestAssets assets(test_files(true));
  const config::Configuration config = config::make_configuration();
  struct Case {
    std::string_view url;
    std::string body;
    std::string_view content_type;
  };
  const Case cases[] = {
      {"orvane://localhost/a.txt", "hello", "text/plain"},
      {"orvane://localhost/a.txt?download=1", "hello", "text/plain"},
      {"orvane://localhost/a.txt#part", "hello", "text/plain"},
      {"orvane://localhost/a.txt/", "hello", "text/plain"},
      {"orvane://localhost/%61.txt", "hello", "text/plain"},
      {"orvane://localhost/b.css", "body { margin: 0 }", "text/css"},
      {"orvane://localhost/c.svg",
       "<?xml version=\"1.0\"?><svg xmlns=\"http://www.w3.org/2000/svg\"/>", "image/svg+xml"},
      {"orvane://localhost/d.json", "{\"a\": 1}", "application/json"},
      {"orvane://localhost/x.png", kPng, "image/png"},
      {"orvane://localhost/png.txt", kPng, "image/png"},
      {"orvane://localhost/e.js", "<html><body></body></html>", "text/html"},
      {"orvane://localhost/noext", "plain words", "text/html"},
      {"orvane://localhost/page", "<p>page</p>", "text/html"},
      {"orvane://localhost/my%20page", "<p>with a blank</p>", "text/html"},
      {"orvane://localhost/caf%E9.txt", "replacement in the name", "text/plain"},
      {"orvane://localhost/sub", "<p>sub</p>", "text/html"},
      {"orvane://localhost/sub/", "<p>sub</p>", "text/html"},
      {"orvane://localhost/bad.html", "<p>" + kFffd + kFffd + "</p>", "text/html"},
      {"orvane://localhost/bad.txt", "x\xFF\xC3y", "text/plain"},
      {"orvane://localhost/broken", "<p>broken fallback</p>", "text/html"},
      {"orvane://localhost/missing.css", kIndex, "text/html"},
      {"orvane://localhost", kIndex, "text/html"},
      // Not under "orvane://localhost/": the empty path.
      {"orvane://localhost.example/a.txt", kIndex, "text/html"},
      {"orvane://localhost:8080/a.txt", kIndex, "text/html"},
      {"ORVANE://LOCALHOST/a.txt", kIndex, "text/html"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const http::Response response = handle_local_request(c.url, kOrigin, assets.store(), config);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(http::as_text(response.body), c.body);
    EXPECT_EQ(response.headers.items(),
              (Headers{{"Access-Control-Allow-Origin", std::string(kOrigin)},
                       {"Content-Type", std::string(c.content_type)},
                       {"content-length", std::to_string(c.body.size())}}));
  }
}

TEST(LocalContentTest, MissingAssetWithoutIndexIsA500) {
  const TestAssets assets(test_files(false));
  config::Configuration config = config::make_configuration();
  config.app.security.headers = Headers{{"X-Frame-Options", "DENY"}};
  struct Case {
    std::string_view url;
    std::string body;
  };
  const Case cases[] = {
      {"orvane://localhost/missing.js", "asset not found: missing.js"},
      {"orvane://localhost/", "asset not found: index.html"},
      {"orvane://localhost/%2Fdeep/x/", "asset not found: /deep/x"},
      {"orvane://localhost/%E9", "asset not found: " + kFffd},
      {"orvane://localhost/broken.txt", "asset not found: broken.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const http::Response response = handle_local_request(c.url, "null", assets.store(), config);
    EXPECT_EQ(response.status, 500);
    EXPECT_EQ(http::as_text(response.body), c.body);
    EXPECT_EQ(response.headers.items(),
              (Headers{{"Content-Type", "text/plain"},
                       {"Access-Control-Allow-Origin", "null"},
                       {"content-length", std::to_string(c.body.size())}}));
  }
}

TEST(LocalContentTest, SecurityHeadersComeFirstThenOriginTypeAndPolicy) {
  const TestAssets assets(test_files(true));
  config::Configuration config = config::make_configuration();
  config.app.security.headers =
      Headers{{"X-Frame-Options", "DENY"}, {"Cross-Origin-Opener-Policy", "same-origin"}};
  config.app.security.csp = config::ContentSecurityPolicy{"default-src 'self'"};
  const http::Response response = handle_local_request(
      "orvane://localhost/page.html", "orvane://localhost", assets.store(), config);
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.headers.items(),
            (Headers{{"X-Frame-Options", "DENY"},
                     {"Cross-Origin-Opener-Policy", "same-origin"},
                     {"Access-Control-Allow-Origin", "orvane://localhost"},
                     {"Content-Type", "text/html"},
                     {"Content-Security-Policy", "default-src 'self'"},
                     {"content-length", "11"}}));
}

TEST(LocalContentTest, FallbacksAreLoggedAtDebugLevel) {
  const TestAssets test_with_index(test_files(true));
  const TestAssets test_without_index(test_files(false));
  const config::AssetStore& with_index = test_with_index.store();
  const config::AssetStore& without_index = test_without_index.store();
  const config::Configuration config = config::make_configuration();
  using enum config::LogLevel;
  struct Case {
    const config::AssetStore& assets;
    std::string_view path;
    std::vector<std::pair<config::LogLevel, std::string>> records;
  };
  const Case cases[] = {
      {with_index, "/a.txt", {}},
      {with_index, "", {}},
      {with_index, "/page", {{Debug, "Asset `page` not found; fallback to page.html"}}},
      {with_index, "/my%20page/", {{Debug, "Asset `my page` not found; fallback to my page.html"}}},
      {with_index,
       "/sub",
       {{Debug, "Asset `sub` not found; fallback to sub.html"},
        {Debug, "Asset `sub` not found; fallback to sub/index.html"}}},
      {with_index,
       "/missing.js",
       {{Debug, "Asset `missing.js` not found; fallback to missing.js.html"},
        {Debug, "Asset `missing.js` not found; fallback to missing.js/index.html"},
        {Debug, "Asset `missing.js` not found; fallback to index.html"}}},
      {product_store(),
       "/a%20b",
       {{Debug, "Asset `a b` not found; fallback to a b.html"},
        {Debug, "Asset `a b` not found; fallback to a b/index.html"},
        {Debug, "Asset `a b` not found; fallback to index.html"}}},
      {without_index,
       "/%E9/",
       {{Debug, "Asset `\xEF\xBF\xBD` not found; fallback to \xEF\xBF\xBD.html"},
        {Debug, "Asset `\xEF\xBF\xBD` not found; fallback to \xEF\xBF\xBD/index.html"},
        {Debug, "Asset `\xEF\xBF\xBD` not found; fallback to index.html"},
        {Error, "asset not found: \xEF\xBF\xBD"}}},
      {without_index,
       "",
       {{Debug, "Asset `index.html` not found; fallback to index.html.html"},
        {Debug, "Asset `index.html` not found; fallback to index.html/index.html"},
        {Debug, "Asset `index.html` not found; fallback to index.html"},
        {Error, "asset not found: index.html"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const LogCapture capture;
    try {
      (void)lookup_asset(c.path, c.assets, config);
    } catch (const Failure&) {
      // Nothing found: the last record says so.
    }
    EXPECT_EQ(capture.records, c.records);
  }
}

TEST(LocalContentTest, ContentTypeFromSniffingThenExtension) {
  struct Case {
    std::string_view bytes;
    std::string_view path;
    std::string_view type;
  };
  const Case cases[] = {
      {"x", "a.bin", "application/octet-stream"},
      {"x", "a.css", "text/css"},
      {"x", "a.less", "text/css"},
      {"x", "a.sass", "text/css"},
      {"x", "a.styl", "text/css"},
      {"x", "a.csv", "text/csv"},
      {"x", "a.html", "text/html"},
      {"x", "a.ico", "image/vnd.microsoft.icon"},
      {"x", "a.js", "text/javascript"},
      {"x", "a.mjs", "text/javascript"},
      {"x", "a.json", "application/json"},
      {"x", "a.jsonld", "application/ld+json"},
      {"x", "a.mp4", "video/mp4"},
      {"x", "a.rtf", "application/rtf"},
      {"x", "a.svg", "image/svg+xml"},
      {"x", "a.txt", "text/plain"},
      {"x", "a.md", "text/html"},
      {"x", "noext", "text/html"},
      {"x", "dir.d/file", "text/html"},
      {"x", "a.", "text/html"},
      {"x", "a.TXT", "text/html"},
      {"<?xml ?>", "a.txt", "text/xml"},
      {"<?xml ?>", "a.svg", "image/svg+xml"},
      {"<html>", "a.svg", "image/svg+xml"},
      {"<html>", "a.js", "text/html"},
      {"%PDF-1.7", "a.txt", "application/pdf"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(asset_content_type(c.bytes, c.path), c.type) << c.path << " " << c.bytes;
  }
}

TEST(LocalContentTest, PageOrigins) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"https://qorva.karvel.ai/", "https://qorva.karvel.ai"},
      {"https://qorva.karvel.ai/path/x?q=1#f", "https://qorva.karvel.ai"},
      {"HTTPS://Qorva.Karvel.AI/", "https://qorva.karvel.ai"},
      {"http://localhost:1420/", "http://localhost:1420"},
      {"https://example.com:443/", "https://example.com"},
      {"http://example.com:443/", "http://example.com:443"},
      {"orvane://localhost/index.html", "orvane://localhost"},
      {"https://user:secret@example.com/", "https://example.com"},
      {"http://[::1]:8080/", "http://[::1]:8080"},
      {"about:blank", "null"},
      {"file:///tmp/x.html", "null"},
      {"data:text/html,hi", "null"},
      {"", "null"},
      {"not a url", "null"},
  };
  for (const auto& [url, origin] : cases) EXPECT_EQ(page_origin_of(url), origin) << url;
}

// Content security policy.

constexpr std::string_view kNoncePage =
    "<script nonce=\"__ORVANE_SCRIPT_NONCE__\"></script>"
    "<style nonce=\"__ORVANE_STYLE_NONCE__\"></style>"
    "<script nonce=\"__ORVANE_SCRIPT_NONCE__\"></script>";

std::vector<std::string> nonces_in(const std::string& html) {
  constexpr std::string_view kAttribute = "nonce=\"";
  std::vector<std::string> out;
  for (std::size_t at = html.find(kAttribute); at != std::string::npos;
       at = html.find(kAttribute, at + 1)) {
    const std::size_t begin = at + kAttribute.size();
    const std::size_t end = html.find_first_not_of("0123456789", begin);
    if (end != begin && end != std::string::npos && html[end] == '"') {
      out.push_back(html.substr(begin, end - begin));
    }
  }
  return out;
}

AssetAnswer answer_for(std::string_view path, const TestAssets& assets,
                       const config::Configuration& config) {
  try {
    return lookup_asset(path, assets.store(), config);
  } catch (const Failure& failure) {
    ADD_FAILURE() << failure.what();
  }
  return AssetAnswer{};
}

config::Configuration with_policy(config::ContentSecurityPolicy policy) {
  config::Configuration config = config::make_configuration();
  config.app.security.csp = std::move(policy);
  return config;
}

TEST(LocalContentCspTest, PlaceholdersGetFreshNoncesListedAfterSelfThenHashes) {
  const TestAssets assets(
      {{"/index.html", std::string(kNoncePage)}, {"/a.txt", "hello"}},
      {{CspHash::Kind::Script, "'sha256-global'"}},
      {{"/index.html",
        {{CspHash::Kind::Style, "'sha256-style'"}, {CspHash::Kind::Script, "'sha256-script'"}}}});
  const config::Configuration config =
      with_policy(std::string("default-src 'none';  script-src https://cdn.example ;img-src *"));

  const AssetAnswer answer = answer_for("/", assets, config);
  const std::vector<std::string> nonces = nonces_in(answer.bytes);
  ASSERT_EQ(nonces.size(), 3u);
  EXPECT_NE(nonces[0], nonces[2]);
  EXPECT_EQ(answer.bytes.find("__ORVANE_"), std::string::npos);
  EXPECT_EQ(answer.content_type, "text/html");
  EXPECT_EQ(answer.csp, "default-src 'none'; script-src https://cdn.example 'self' 'nonce-" +
                            nonces[0] + "' 'nonce-" + nonces[2] +
                            "' 'sha256-global' 'sha256-script'; img-src *; style-src 'self' "
                            "'nonce-" +
                            nonces[1] + "' 'sha256-style'");

  // Every lookup makes new nonces.
  EXPECT_NE(nonces_in(answer_for("/", assets, config).bytes), nonces);
  // Other assets carry no policy.
  EXPECT_EQ(answer_for("/a.txt", assets, config).csp, std::nullopt);
}

TEST(LocalContentCspTest, PolicyAdditionsPerDirective) {
  const TestAssets plain(std::vector<TestFile>{{"/index.html", "<p>no placeholders</p>"}});
  const TestAssets hashed({{"/index.html", "<p>no placeholders</p>"}},
                          {{CspHash::Kind::Script, "'sha256-g'"}});
  const TestAssets nonced(std::vector<TestFile>{
      {"/index.html", "<script nonce=\"__ORVANE_SCRIPT_NONCE__\"></script>"}});
  struct Case {
    std::string_view name;
    const TestAssets& assets;
    config::ContentSecurityPolicy policy;
    std::variant<bool, std::vector<std::string>> disabled;
    std::string expected;  // "N" stands for the nonce
  };
  const Case cases[] = {
      {"unchanged without nonces or hashes", plain, std::string("script-src https://a"), false,
       "script-src https://a"},
      {"hash only", hashed, std::string("default-src 'self'"), false,
       "default-src 'self'; script-src 'self' 'sha256-g'"},
      {"self kept once", nonced, std::string("script-src 'self' https://a"), false,
       "script-src 'self' https://a 'nonce-N'"},
      {"directive map", nonced,
       config::DirectiveMap{{"script-src", {"https://a"}}, {"default-src", {"'none'"}}}, false,
       "default-src 'none'; script-src https://a 'self' 'nonce-N'"},
      {"names lower-cased, repeats ignored", plain,
       std::string("Default-Src a; default-src b;; upgrade-insecure-requests"), false,
       "default-src a; upgrade-insecure-requests"},
      {"modification disabled", nonced, std::string("script-src https://a"), true,
       "script-src https://a"},
      {"script-src left alone", nonced, std::string("script-src https://a"),
       std::vector<std::string>{"script-src"}, "script-src https://a"},
      {"only style-src left alone", nonced, std::string("script-src https://a"),
       std::vector<std::string>{"style-src"}, "script-src https://a 'self' 'nonce-N'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    config::Configuration config = with_policy(c.policy);
    config.app.security.disable_asset_csp_modification = c.disabled;
    const AssetAnswer answer = answer_for("/index.html", c.assets, config);
    const std::vector<std::string> nonces = nonces_in(answer.bytes);
    std::string expected = c.expected;
    if (const std::size_t n = expected.find("'nonce-N'"); n != std::string::npos) {
      ASSERT_EQ(nonces.size(), 1u);
      expected.replace(n, 9, "'nonce-" + nonces[0] + "'");
    } else {
      EXPECT_TRUE(nonces.empty());
      // A placeholder that is not replaced stays in the page.
      EXPECT_EQ(answer.bytes.find("__ORVANE_SCRIPT_NONCE__") != std::string::npos,
                &c.assets == &nonced);
    }
    EXPECT_EQ(answer.csp, expected);
  }
}

}  // namespace
}  // namespace kq::native
