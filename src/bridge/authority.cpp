#include "bridge/authority.hpp"

#include <boost/url/grammar/ci_string.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/url_view.hpp>

#include <algorithm>
#include <utility>

#include "base/http.hpp"
#include "base/url_scheme.hpp"

namespace kq::bridge {
namespace {

using config::CallerContext;

constexpr std::string_view kFamilyPrefix = "plugin:";

// Scheme and host of the local content URL ("orvane://localhost").
constexpr std::string_view kLocalScheme =
    config::kLocalContentUrl.substr(0, config::kLocalContentUrl.find(':'));
constexpr std::string_view kLocalHost =
    config::kLocalContentUrl.substr(config::kLocalContentUrl.find("//") + 2);
static_assert(kLocalScheme == "orvane" && kLocalHost == "localhost");

using boost::urls::grammar::to_lower;
using http::iequals;

std::string_view view(boost::core::string_view s) {
  return {s.data(), s.size()};
}

// The port as a browser serializes it: no leading zeros, and none at all for the default port.
std::string_view effective_port(const boost::urls::url_view& u) {
  std::string_view port = view(u.port());
  while (port.size() > 1 && port.front() == '0') port.remove_prefix(1);
  if (is_special_scheme(view(u.scheme())) && port == default_port(view(u.scheme()))) return {};
  return port;
}

// Rule 1: served by the local content scheme at its host.
bool is_local_content(const boost::urls::url_view& u) {
  return iequals(view(u.scheme()), kLocalScheme) && u.host_type() == boost::urls::host_type::name &&
         view(u.encoded_host()) == kLocalHost;
}

// Rule 2: the URL can be written relative to the base URL, i.e. the base is hierarchical and both
// share scheme, host and port.
bool is_relative_to(const boost::urls::url_view& u, std::string_view base_url) {
  const auto parsed =
      boost::urls::parse_uri(boost::core::string_view(base_url.data(), base_url.size()));
  if (!parsed) return false;
  const boost::urls::url_view& base = *parsed;
  if (!base.has_authority() && !base.encoded_path().starts_with('/')) return false;
  if (!iequals(view(u.scheme()), view(base.scheme()))) return false;
  // Hosts of the special schemes are domain names, compared without regard to case.
  const bool special = is_special_scheme(view(u.scheme()));
  const std::string_view host = view(u.encoded_host());
  const std::string_view base_host = view(base.encoded_host());
  if (special ? !iequals(host, base_host) : host != base_host) return false;
  return effective_port(u) == effective_port(base);
}

// --- Shortcuts that spare the full parse for the two common callers ---------------------------
// The character classes are written out: Boost.URL's sets (grammar::digit_chars, hexdig_chars,
// pchars) give the same answers but made a local call's authorization and dispatch take 200 ns
// instead of 170 (BM_AccessAuthorizeAndDispatch, release build).

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_hex(char c) {
  return is_digit(c) || (to_lower(c) >= 'a' && to_lower(c) <= 'f');
}

// pchar of RFC 3986 except percent-encodings: unreserved, sub-delims, ":" and "@".
bool is_pchar(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_digit(c)) return true;
  return std::string_view("-._~!$&'()*+,;=:@").find(c) != std::string_view::npos;
}

// Whether `tail` is a valid `[":" port] path-abempty ["?" query] ["#" fragment]`, the port at
// most five digits.
bool is_valid_tail(std::string_view tail) {
  std::size_t i = 0;
  if (i < tail.size() && tail[i] == ':') {
    const std::size_t start = ++i;
    while (i < tail.size() && is_digit(tail[i])) ++i;
    if (i - start > 5) return false;
  }
  bool in_fragment = false;
  if (i < tail.size() && tail[i] != '/' && tail[i] != '?' && tail[i] != '#') return false;
  for (; i < tail.size(); ++i) {
    const char c = tail[i];
    if (c == '%') {
      if (i + 2 >= tail.size() || !is_hex(tail[i + 1]) || !is_hex(tail[i + 2])) return false;
      i += 2;
    } else if (c == '#') {
      if (in_fragment) return false;
      in_fragment = true;
    } else if (!is_pchar(c) && c != '/' && c != '?') {
      return false;
    }
  }
  return true;
}

// "orvane://localhost" followed by a valid port, path, query and fragment: local by rule 1.
bool is_plainly_local_content(std::string_view url) {
  constexpr std::size_t scheme_size = kLocalScheme.size();
  constexpr std::string_view authority_start = "://";
  if (url.size() < scheme_size + authority_start.size() + kLocalHost.size()) return false;
  if (!iequals(url.substr(0, scheme_size), kLocalScheme)) return false;
  url.remove_prefix(scheme_size);
  if (!url.starts_with(authority_start)) return false;
  url.remove_prefix(authority_start.size());
  if (!url.starts_with(kLocalHost)) return false;
  return is_valid_tail(url.substr(kLocalHost.size()));
}

// The scheme as written: the text before the first ":" (for a URI that parses, its scheme).
std::string_view scheme_text(std::string_view url) {
  const std::size_t colon = url.find(':');
  return colon == std::string_view::npos ? std::string_view() : url.substr(0, colon);
}

}  // namespace

CallerContext classify_caller_by_parsing(std::string_view url, std::string_view base_url) {
  const auto parsed = boost::urls::parse_uri(boost::core::string_view(url.data(), url.size()));
  if (parsed && (is_local_content(*parsed) || is_relative_to(*parsed, base_url))) {
    return CallerContext::local();
  }
  return CallerContext::remote(std::string(url));
}

CallerContext classify_caller(std::string_view url, std::string_view base_url) {
  if (is_plainly_local_content(url)) return CallerContext::local();
  // Both rules need the scheme of the local content URL or of the base URL.
  const std::string_view scheme = scheme_text(url);
  if (scheme.empty() ||
      (!iequals(scheme, kLocalScheme) && !iequals(scheme, scheme_text(base_url)))) {
    return CallerContext::remote(std::string(url));
  }
  return classify_caller_by_parsing(url, base_url);
}

SplitName split_command(std::string_view name) {
  if (name.size() < kFamilyPrefix.size() || !name.starts_with(kFamilyPrefix)) return {};
  const std::string_view rest = name.substr(kFamilyPrefix.size());
  const std::size_t bar = rest.find('|');
  if (bar == std::string_view::npos) return {true, rest, {}};
  const std::string_view after = rest.substr(bar + 1);
  return {true, rest.substr(0, bar), after.substr(0, after.find('|'))};
}

CommandAuthority::CommandAuthority(std::string base_url)
    : catalogue_(config::make_catalogue()),
      tables_(config::resolve_tables(catalogue_)),
      base_url_(std::move(base_url)) {}

CommandAuthority::CommandAuthority(config::AclCatalogue catalogue, config::AccessTables tables,
                                   std::string base_url)
    : catalogue_(std::move(catalogue)),
      tables_(std::move(tables)),
      base_url_(std::move(base_url)) {}

std::optional<std::vector<config::CommandGrant>> CommandAuthority::resolve_grants(
    std::string_view command, std::string_view window_label, std::string_view webview_label,
    const CallerContext& caller) const {
  std::lock_guard lock(mutex_);
  if (const auto denied = tables_.denied.find(command); denied != tables_.denied.end()) {
    for (const auto& grant : denied->second) {
      if (config::context_covers(grant.context, caller)) return std::nullopt;
    }
  }
  const auto allowed = tables_.allowed.find(command);
  if (allowed == tables_.allowed.end()) return std::nullopt;
  std::optional<std::vector<config::CommandGrant>> covering;
  for (const auto& grant : allowed->second) {
    if (!config::context_covers(grant.context, caller)) continue;
    if (grant.webviews.any_matches(webview_label) || grant.windows.any_matches(window_label)) {
      if (!covering) covering.emplace();
      covering->push_back(grant);
    }
  }
  return covering;
}

Authorization CommandAuthority::authorize(std::string_view command, std::string_view url,
                                          const Caller& caller,
                                          const FamilyRegistry& families) const {
  const CallerContext context = classify(url);
  auto grants = resolve_grants(command, caller.window_label, caller.webview_label, context);

  const SplitName split = split_command(command);
  const bool subject = command != kChannelFetchCommand &&
                       (split.family_command || !context.is_local() || tables_.own_rules);
  if (subject && !grants) return Refused{"Command " + std::string(command) + " not allowed by ACL"};

  // The application defines no commands of its own.
  if (!split.family_command) return Refused{"Command " + std::string(command) + " not found"};
  CommandFamily* family = families.find(split.family);
  if (!family) return Refused{"plugin " + std::string(split.family) + " not found"};
  if (!family->has_command(split.command))
    return Refused{"Command " + std::string(split.command) + " not found"};
  return Route{family, std::string(split.command),
               grants ? std::move(*grants) : std::vector<config::CommandGrant>{}};
}

}  // namespace kq::bridge
