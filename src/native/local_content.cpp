#include "native/local_content.hpp"

#include <boost/url/grammar/ci_string.hpp>

#include <algorithm>
#include <array>
#include <cstdint>
#include <exception>

#include "base/failure.hpp"
#include "base/text_encoding.hpp"
#include "base/web_origin.hpp"
#include "config/entropy.hpp"
#include "config/log.hpp"
#include "native/content_sniffer.hpp"

namespace kq::native {

namespace {

using boost::urls::grammar::to_lower;

using namespace std::string_view_literals;

constexpr std::string_view kScriptNoncePlaceholder = "__ORVANE_SCRIPT_NONCE__";
constexpr std::string_view kStyleNoncePlaceholder = "__ORVANE_STYLE_NONCE__";

constexpr bool is_csp_space(char c) noexcept {
  return c == '\t' || c == '\n' || c == '\x0C' || c == '\r' || c == ' ';
}

// Splits on runs of policy whitespace.
std::vector<std::string_view> split_words(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_csp_space(text[i])) ++i;
    const std::size_t start = i;
    while (i < text.size() && !is_csp_space(text[i])) ++i;
    if (i > start) words.push_back(text.substr(start, i - start));
  }
  return words;
}

void add_directive(CspDirectives& out, std::string name, std::vector<std::string> sources) {
  if (name.empty()) return;
  for (char& c : name) c = to_lower(c);
  const bool seen = std::any_of(out.begin(), out.end(),
                                [&](const auto& directive) { return directive.first == name; });
  if (!seen) out.emplace_back(std::move(name), std::move(sources));
}

CspDirectives to_directives(const config::ContentSecurityPolicy& policy) {
  if (const auto* text = std::get_if<std::string>(&policy)) return parse_csp(*text);
  CspDirectives out;
  for (const auto& [name, sources] : std::get<config::DirectiveMap>(policy)) {
    add_directive(out, name, sources);
  }
  return out;
}

// Replaces every placeholder in `html` by a fresh nonce and returns the nonces in order.
std::vector<std::string> replace_nonces(std::string& html, std::string_view placeholder) {
  std::vector<std::string> nonces;
  std::size_t at = html.find(placeholder);
  if (at == std::string::npos) return nonces;
  std::string out;
  out.reserve(html.size());
  std::size_t from = 0;
  for (; at != std::string::npos; at = html.find(placeholder, from)) {
    out.append(html, from, at - from);
    nonces.push_back(std::to_string(config::random_u64()));
    out += nonces.back();
    from = at + placeholder.size();
  }
  out.append(html, from);
  html = std::move(out);
  return nonces;
}

// Adds the nonces and hashes to the directive: "'self'" unless present, the nonces, the hashes.
void extend_directive(CspDirectives& policy, std::string_view name,
                      const std::vector<std::string>& nonces,
                      const std::vector<std::string_view>& hashes) {
  if (nonces.empty() && hashes.empty()) return;
  auto it = std::find_if(policy.begin(), policy.end(),
                         [&](const auto& directive) { return directive.first == name; });
  if (it == policy.end())
    it = policy.emplace(policy.end(), std::string(name), std::vector<std::string>{});
  std::vector<std::string>& sources = it->second;
  if (std::find(sources.begin(), sources.end(), "'self'"sv) == sources.end()) {
    sources.emplace_back("'self'");
  }
  for (const std::string& nonce : nonces) sources.push_back("'nonce-" + nonce + "'");
  for (std::string_view hash : hashes) sources.emplace_back(hash);
}

// Rewrites the nonce placeholders of an HTML asset and returns the policy to send with it.
std::string apply_csp(std::string& html, std::string_view key,
                      const config::ContentSecurityPolicy& configured,
                      const config::AssetStore& assets, const config::SecurityConfig& security) {
  CspDirectives policy = to_directives(configured);
  const std::vector<config::CspHash> hashes = assets.csp_hashes(key);
  const auto hashes_of = [&](config::CspHash::Kind kind) {
    std::vector<std::string_view> out;
    for (const config::CspHash& hash : hashes) {
      if (hash.kind == kind) out.push_back(hash.value);
    }
    return out;
  };
  if (security.may_modify_csp("script-src")) {
    const std::vector<std::string> nonces = replace_nonces(html, kScriptNoncePlaceholder);
    extend_directive(policy, "script-src", nonces, hashes_of(config::CspHash::Kind::Script));
  }
  if (security.may_modify_csp("style-src")) {
    const std::vector<std::string> nonces = replace_nonces(html, kStyleNoncePlaceholder);
    extend_directive(policy, "style-src", nonces, hashes_of(config::CspHash::Kind::Style));
  }
  return serialize_csp(policy);
}

void log_debug_fallback(std::string_view path, std::string_view fallback_suffix) {
  if (!config::log_enabled()) return;
  std::string message = "Asset `";
  message += path;
  message += "` not found; fallback to ";
  message += fallback_suffix.empty() ? "index.html"sv : path;
  message += fallback_suffix;
  config::log(config::LogLevel::Debug, message);
}

struct FoundAsset {
  std::string key;
  std::string bytes;
};

// Step through the key, `<key>.html`, `<key>/index.html` and `/index.html`.
std::optional<FoundAsset> find_with_fallbacks(std::string_view path,
                                              const config::AssetStore& assets) {
  std::string key = path.starts_with('/') ? std::string(path) : "/" + std::string(path);
  if (auto bytes = assets.get(key)) return FoundAsset{std::move(key), std::move(*bytes)};
  log_debug_fallback(path, ".html");
  if (auto bytes = assets.get(key + ".html")) return FoundAsset{key + ".html", std::move(*bytes)};
  log_debug_fallback(path, "/index.html");
  if (auto bytes = assets.get(key + "/index.html")) {
    return FoundAsset{key + "/index.html", std::move(*bytes)};
  }
  log_debug_fallback(path, "");
  if (auto bytes = assets.get("/index.html")) return FoundAsset{"/index.html", std::move(*bytes)};
  return std::nullopt;
}

std::string_view content_type_for_extension(std::string_view path) noexcept {
  const std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos) return "text/html";
  const std::string_view ext = path.substr(dot + 1);
  struct Entry {
    std::string_view extension;
    std::string_view type;
  };
  static constexpr std::array kTable{
      Entry{"bin", "application/octet-stream"},
      Entry{"css", "text/css"},
      Entry{"less", "text/css"},
      Entry{"sass", "text/css"},
      Entry{"styl", "text/css"},
      Entry{"csv", "text/csv"},
      Entry{"html", "text/html"},
      Entry{"ico", "image/vnd.microsoft.icon"},
      Entry{"js", "text/javascript"},
      Entry{"mjs", "text/javascript"},
      Entry{"json", "application/json"},
      Entry{"jsonld", "application/ld+json"},
      Entry{"mp4", "video/mp4"},
      Entry{"rtf", "application/rtf"},
      Entry{"svg", "image/svg+xml"},
      Entry{"txt", "text/plain"},
  };
  for (const Entry& entry : kTable) {
    if (entry.extension == ext) return entry.type;
  }
  return "text/html";
}

}  // namespace

std::string_view asset_content_type(std::string_view bytes, std::string_view path) noexcept {
  if (!path.ends_with(".svg")) {
    const std::string_view sniffed = sniff_content_type(bytes);
    if (sniffed != "text/plain") return sniffed;
  }
  return content_type_for_extension(path);
}

CspDirectives parse_csp(std::string_view policy) {
  CspDirectives out;
  while (!policy.empty()) {
    const std::size_t semicolon = policy.find(';');
    const std::string_view token = policy.substr(0, semicolon);
    policy =
        semicolon == std::string_view::npos ? std::string_view{} : policy.substr(semicolon + 1);
    std::vector<std::string_view> words = split_words(token);
    if (words.empty()) continue;
    add_directive(out, std::string(words.front()),
                  std::vector<std::string>(words.begin() + 1, words.end()));
  }
  return out;
}

std::string serialize_csp(const CspDirectives& directives) {
  std::string out;
  for (const auto& [name, sources] : directives) {
    if (!out.empty()) out += "; ";
    out += name;
    for (const std::string& source : sources) {
      out += ' ';
      out += source;
    }
  }
  return out;
}

AssetAnswer lookup_asset(std::string_view request_path, const config::AssetStore& assets,
                         const config::Configuration& config) {
  if (request_path.ends_with('/')) request_path.remove_suffix(1);
  std::string path = to_valid_utf8(percent_decode(request_path));
  if (path.empty()) {
    path = "index.html";
  } else if (path.front() == '/') {
    path.erase(0, 1);
  }

  std::optional<FoundAsset> found = find_with_fallbacks(path, assets);
  if (!found) {
    std::string error = "asset not found: " + path;
    config::log(config::LogLevel::Error, error);
    throw Failure(error);
  }

  AssetAnswer answer;
  answer.bytes = std::move(found->bytes);
  if (found->key.ends_with(".html")) {
    if (!is_valid_utf8(answer.bytes)) answer.bytes = to_valid_utf8(answer.bytes);
    const config::SecurityConfig& security = config.app.security;
    if (security.csp)
      answer.csp = apply_csp(answer.bytes, found->key, *security.csp, assets, security);
  }
  answer.content_type = asset_content_type(answer.bytes, path);
  return answer;
}

http::Response handle_local_request(std::string_view request_url, std::string_view page_origin,
                                    const config::AssetStore& assets,
                                    const config::Configuration& config) {
  http::Response response;
  try {
    request_url = request_url.substr(0, request_url.find_first_of("?#"));
    std::string_view path;
    if (request_url.size() > config::kLocalContentUrl.size() &&
        request_url.starts_with(config::kLocalContentUrl) &&
        request_url[config::kLocalContentUrl.size()] == '/') {
      path = request_url.substr(config::kLocalContentUrl.size());
    }

    if (const auto& extra = config.app.security.headers) response.headers = http::Headers(*extra);
    response.headers.add("Access-Control-Allow-Origin", std::string(page_origin));

    AssetAnswer answer = lookup_asset(path, assets, config);
    response.headers.add("Content-Type", std::move(answer.content_type));
    if (answer.csp) response.headers.add("Content-Security-Policy", std::move(*answer.csp));
    response.body = http::to_bytes(answer.bytes);
  } catch (const std::exception& e) {
    // Not found, or no randomness for nonces: the error as text.
    response = http::Response{
        500,
        {{"Content-Type", "text/plain"}, {"Access-Control-Allow-Origin", std::string(page_origin)}},
        http::to_bytes(e.what())};
  }
  response.headers.add("content-length", std::to_string(response.body.size()));
  return response;
}

std::string page_origin_of(std::string_view url) {
  return web_origin(url);
}

}  // namespace kq::native
