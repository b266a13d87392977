#include "config/url_pattern.hpp"

#include <boost/url/grammar/ci_string.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/url_view.hpp>

#include <algorithm>
#include <utility>

#include "base/url_scheme.hpp"

namespace kq::config {
namespace {

constexpr std::size_t index_of(UrlPattern::Component c) {
  return static_cast<std::size_t>(c);
}

using boost::urls::grammar::to_lower;

bool iequals(std::string_view a, std::string_view b) {
  return boost::urls::grammar::ci_is_equal(a, b);
}

bool is_alpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_name_start(char c) {
  return is_alpha(c) || c == '_' || c == '$';
}
bool is_name_char(char c) {
  return is_name_start(c) || is_digit(c);
}

// Whether position `i` of `text` is a ":" that opens a named group.
bool opens_group(std::string_view text, std::size_t i) {
  return text[i] == ':' && i + 1 < text.size() && is_name_start(text[i + 1]);
}

// Where a scan of pattern text stopped: the position of the stop character (or the end) and
// whether the token just before it was a wildcard or a group, which a following "?" would modify.
struct ScanEnd {
  std::size_t pos;
  bool after_wildcard;
};

// Finds the first unescaped character of `stops` at or after `from`; a ":" that opens a group is
// part of the group, never a stop.
ScanEnd scan(std::string_view text, std::size_t from, std::string_view stops) {
  bool after_wildcard = false;
  std::size_t i = from;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\\') {
      i += 2;
      after_wildcard = false;
    } else if (opens_group(text, i)) {
      ++i;
      while (i < text.size() && is_name_char(text[i])) ++i;
      after_wildcard = true;
    } else if (stops.find(c) != std::string_view::npos) {
      return {i, after_wildcard};
    } else {
      after_wildcard = c == '*';
      ++i;
    }
  }
  return {text.size(), after_wildcard};
}

// The position of the last unescaped `c` in `text`, or npos.
std::size_t rfind_unescaped(std::string_view text, char c) {
  std::size_t found = std::string_view::npos;
  const char stop[1] = {c};
  for (std::size_t i = 0; i < text.size(); ++i) {
    const ScanEnd end = scan(text, i, std::string_view(stop, 1));
    if (end.pos >= text.size()) break;
    found = end.pos;
    i = end.pos;
  }
  return found;
}

bool is_dot(std::string_view s) {
  return s == "." || iequals(s, "%2e");
}
bool is_dot_dot(std::string_view s) {
  return s == ".." || iequals(s, ".%2e") || iequals(s, "%2e.") || iequals(s, "%2e%2e");
}

template <typename F>
void for_each_segment(std::string_view path, F&& f) {
  // `path` starts with "/"; yields each segment after it and whether it is the last.
  std::size_t start = 1;
  while (true) {
    const std::size_t slash = path.find('/', start);
    const bool last = slash == std::string_view::npos;
    f(path.substr(start, last ? std::string_view::npos : slash - start), last);
    if (last) break;
    start = slash + 1;
  }
}

bool has_dot_segments(std::string_view path) {
  bool found = false;
  for_each_segment(
      path, [&](std::string_view seg, bool) { found = found || is_dot(seg) || is_dot_dot(seg); });
  return found;
}

// Removes "." and ".." segments from an absolute path, as a browser does when it parses a URL.
std::string remove_dot_segments(std::string_view path) {
  std::vector<std::string_view> out;
  for_each_segment(path, [&](std::string_view seg, bool last) {
    if (is_dot(seg)) {
      if (last) out.emplace_back();
    } else if (is_dot_dot(seg)) {
      if (!out.empty()) out.pop_back();
      if (last) out.emplace_back();
    } else {
      out.push_back(seg);
    }
  });
  std::string result;
  for (const auto seg : out) {
    result += '/';
    result += seg;
  }
  return result.empty() ? "/" : result;
}

std::string_view view(boost::core::string_view s) {
  return {s.data(), s.size()};
}

}  // namespace

bool UrlPattern::Part::compile(std::string_view source, std::optional<char> delim, bool fold) {
  text = std::string(source);
  delimiter = delim;
  fold_case = fold;
  steps.clear();
  for (std::size_t i = 0; i < source.size(); ++i) {
    const char c = source[i];
    if (c == '\\') {
      if (++i == source.size()) return false;
      steps.push_back({Step::Kind::Char, fold ? to_lower(source[i]) : source[i]});
    } else if (c == '*') {
      if (steps.empty() || steps.back().kind != Step::Kind::Any) {
        steps.push_back({Step::Kind::Any, 0});
      }
    } else if (opens_group(source, i)) {
      while (i + 1 < source.size() && is_name_char(source[i + 1])) ++i;
      steps.push_back({Step::Kind::NotDelim, 0});
      steps.push_back({Step::Kind::NotDelimRun, 0});
    } else if (c == '(' || c == ')' || c == '{' || c == '}' || c == '+' || c == '?') {
      return false;
    } else {
      steps.push_back({Step::Kind::Char, fold ? to_lower(c) : c});
    }
  }
  match_all = steps.size() == 1 && steps.front().kind == Step::Kind::Any;
  literal = std::all_of(steps.begin(), steps.end(),
                        [](const Step& s) { return s.kind == Step::Kind::Char; });
  literal_text.clear();
  if (literal) {
    for (const Step& s : steps) literal_text += s.c;
  }
  return true;
}

bool UrlPattern::Part::matches(std::string_view value) const {
  if (match_all) return true;
  if (literal) return fold_case ? iequals(literal_text, value) : literal_text == value;

  // Simulate the automaton: state i means "steps before i are matched". Looping steps also let
  // the state after them be active without consuming anything.
  const std::size_t n = steps.size();
  std::vector<unsigned char> current(n + 1, 0);
  std::vector<unsigned char> next(n + 1, 0);
  auto close = [&](std::vector<unsigned char>& states) {
    for (std::size_t i = 0; i < n; ++i) {
      const auto kind = steps[i].kind;
      if (states[i] && (kind == Step::Kind::Any || kind == Step::Kind::NotDelimRun)) {
        states[i + 1] = 1;
      }
    }
  };
  current[0] = 1;
  close(current);
  for (char raw : value) {
    const char c = fold_case ? to_lower(raw) : raw;
    const bool is_delim = delimiter && c == *delimiter;
    std::fill(next.begin(), next.end(), 0);
    bool any = false;
    for (std::size_t i = 0; i < n; ++i) {
      if (!current[i]) continue;
      const Step& s = steps[i];
      bool accepted = false;
      std::size_t target = i + 1;
      switch (s.kind) {
        case Step::Kind::Char:
          accepted = c == s.c;
          break;
        case Step::Kind::NotDelim:
          accepted = !is_delim;
          break;
        case Step::Kind::Any:
          accepted = true;
          target = i;
          break;
        case Step::Kind::NotDelimRun:
          accepted = !is_delim;
          target = i;
          break;
      }
      if (accepted) {
        next[target] = 1;
        any = true;
      }
    }
    if (!any) return false;
    close(next);
    current.swap(next);
  }
  return current[n] != 0;
}

std::optional<UrlPattern> UrlPattern::compile(std::string_view text) {
  using C = Component;
  std::array<std::optional<std::string_view>, kComponentCount> given;

  // Protocol: scheme characters and wildcards up to the first ":".
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  const std::string_view protocol = text.substr(0, colon);
  const bool protocol_ok = std::all_of(protocol.begin(), protocol.end(), [](char c) {
    return is_alpha(c) || is_digit(c) || c == '-' || c == '.' || c == '*';
  });
  if (!protocol_ok) return std::nullopt;
  given[index_of(C::Protocol)] = protocol;

  const std::string_view rest = text.substr(colon + 1);
  std::size_t pos = 0;
  if (rest.substr(0, 2) == "//") {
    const ScanEnd end = scan(rest, 2, "/?#");
    std::string_view authority = rest.substr(2, end.pos - 2);
    pos = end.pos;
    if (const std::size_t at = rfind_unescaped(authority, '@'); at != std::string_view::npos) {
      const std::string_view userinfo = authority.substr(0, at);
      const std::size_t split = scan(userinfo, 0, ":").pos;
      given[index_of(C::Username)] = userinfo.substr(0, split);
      if (split < userinfo.size()) given[index_of(C::Password)] = userinfo.substr(split + 1);
      authority = authority.substr(at + 1);
    }
    std::size_t host_end = 0;
    if (!authority.empty() && authority.front() == '[') {
      host_end = authority.find(']');
      if (host_end == std::string_view::npos) return std::nullopt;
      ++host_end;
      if (host_end < authority.size() && authority[host_end] != ':') return std::nullopt;
    } else {
      host_end = scan(authority, 0, ":").pos;
    }
    given[index_of(C::Hostname)] = authority.substr(0, host_end);
    if (host_end < authority.size()) given[index_of(C::Port)] = authority.substr(host_end + 1);
  }

  const ScanEnd path_end = scan(rest, pos, "?#");
  if (path_end.pos > pos) given[index_of(C::Pathname)] = rest.substr(pos, path_end.pos - pos);
  pos = path_end.pos;
  if (pos < rest.size() && rest[pos] == '?') {
    if (path_end.after_wildcard) return std::nullopt;  // an optional-group modifier
    const std::size_t search_end = scan(rest, pos + 1, "#").pos;
    given[index_of(C::Search)] = rest.substr(pos + 1, search_end - pos - 1);
    pos = search_end;
  }
  if (pos < rest.size()) given[index_of(C::Hash)] = rest.substr(pos + 1);

  const bool special = is_special_scheme(protocol);
  std::size_t last_given = 0;
  for (std::size_t i = 0; i < kComponentCount; ++i) {
    if (given[i]) last_given = i;
  }

  UrlPattern pattern;
  pattern.source_ = std::string(text);
  for (std::size_t i = 0; i < kComponentCount; ++i) {
    const auto component = static_cast<C>(i);
    std::string_view source;
    if (given[i]) {
      source = *given[i];
    } else if (i > last_given || component == C::Username || component == C::Password) {
      source = "*";
    } else if (component == C::Pathname && special) {
      source = "/";
    }
    if (component == C::Port && special && source == default_port(protocol)) source = "";
    std::optional<char> delimiter;
    if (component == C::Hostname) delimiter = '.';
    if (component == C::Pathname) delimiter = '/';
    const bool fold = component == C::Protocol || component == C::Hostname;
    if (!pattern.parts_[i].compile(source, delimiter, fold)) return std::nullopt;
  }
  return pattern;
}

bool UrlPattern::matches(std::string_view url) const {
  const auto parsed = boost::urls::parse_uri(boost::core::string_view(url.data(), url.size()));
  if (!parsed) return false;
  const boost::urls::url_view& u = *parsed;

  const std::string_view scheme = view(u.scheme());
  const bool special = is_special_scheme(scheme);
  std::string_view port = view(u.port());
  if (special && port == default_port(scheme)) port = "";
  std::string_view path = view(u.encoded_path());
  if (special && path.empty()) path = "/";
  std::string normalized;
  if (!path.empty() && path.front() == '/' && has_dot_segments(path)) {
    normalized = remove_dot_segments(path);
    path = normalized;
  }

  const std::array<std::string_view, kComponentCount> values{
      scheme, view(u.encoded_user()),  view(u.encoded_password()), view(u.encoded_host()), port,
      path,   view(u.encoded_query()), view(u.encoded_fragment()),
  };
  for (std::size_t i = 0; i < kComponentCount; ++i) {
    if (!parts_[i].matches(values[i])) return false;
  }
  return true;
}

}  // namespace kq::config
