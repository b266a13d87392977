/*
 * Splits, rebuilds and normalizes paths purely as text, without touching the file system or
 * following links. `components` is the shared parser and `push` the shared joiner. Normalizing
 * replays the components onto a growing result, while `dirname`, `extname` and `basename` look at
 * the last component. The views inside a Component point into the parsed text, which must outlive
 * them.
 */
#include "commands/path/path_rules.hpp"

namespace kq::commands::path {

namespace {

// A backslash counts as a separator here, although `components` splits on "/" alone.
bool ends_with_separator(std::string_view s) {
  return !s.empty() && (s.back() == '/' || s.back() == '\\');
}

// Removes the last component of a result built by normalize_components.
void pop(std::string& result) {
  // The root has no parent, so ".." stops there: "/a/../.." stays "/".
  if (result.empty() || result == "/") return;
  const auto slash = result.rfind('/');
  if (slash == std::string::npos) {
    result.clear();
  } else if (slash == 0) {
    // Keeps the slash itself, so "/a" becomes "/" and not an empty, relative path.
    result.resize(1);
  } else {
    result.resize(slash);
  }
}

// Rebuilds a path from components: the root, then the rest joined by "/".
std::string rebuild(const std::vector<Component>& parts) {
  std::string out;
  for (const Component& c : parts) {
    switch (c.kind) {
      case Component::Kind::Root:
        // `components` emits Root only as the first entry, so this assignment overwrites nothing.
        out = "/";
        break;
      case Component::Kind::CurDir:
        push(out, ".");
        break;
      case Component::Kind::ParentDir:
        push(out, "..");
        break;
      case Component::Kind::Normal:
        push(out, c.name);
        break;
    }
  }
  return out;
}

// The last component when it is a name.
std::optional<std::string_view> file_name(std::string_view path) {
  // Trailing separators do not hide the name: "/a/b/" gives "b". A path ending in ".." has none.
  // The returned view refers to `path`, so it stays valid after `parts` is gone.
  const auto parts = components(path);
  if (parts.empty() || parts.back().kind != Component::Kind::Normal) return std::nullopt;
  return parts.back().name;
}

}  // namespace

std::vector<Component> components(std::string_view path) {
  std::vector<Component> out;
  std::size_t pos = 0;
  if (!path.empty() && path.front() == '/') {
    out.push_back({Component::Kind::Root, {}});
    pos = 1;
  }
  bool first = true;
  // `pos` may equal the size, as after a trailing "/"; `substr` then gives an empty part, which is
  // ignored. The step to `end + 1` passes the size and ends the loop.
  while (pos <= path.size()) {
    std::size_t end = path.find('/', pos);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(pos, end - pos);
    if (part == ".") {
      // "./a" gives CurDir and "a", but "a/./b" gives just "a" and "b". In "/./a" the root is
      // already in `out`, so the dot is dropped there as well.
      if (first && out.empty()) out.push_back({Component::Kind::CurDir, {}});
    } else if (part == "..") {
      out.push_back({Component::Kind::ParentDir, {}});
    } else if (!part.empty()) {
      out.push_back({Component::Kind::Normal, part});
    }
    if (!part.empty()) first = false;
    pos = end + 1;
  }
  return out;
}

bool is_absolute(std::string_view path) {
  return !path.empty() && path.front() == '/';
}

void push(std::string& base, std::string_view part) {
  if (is_absolute(part)) {
    base.assign(part);
    return;
  }
  if (!base.empty() && base.back() != '/') base.push_back('/');
  base.append(part);
}

// A ".." with nothing left to remove disappears, so "../a" gives "a" and "a/../../b" gives "b".
std::string normalize_components(std::string_view path) {
  std::string result;
  for (const Component& c : components(path)) {
    switch (c.kind) {
      case Component::Kind::Root:
        result.push_back('/');
        break;
      case Component::Kind::CurDir:
        break;
      case Component::Kind::ParentDir:
        pop(result);
        break;
      case Component::Kind::Normal:
        // The first name after the root gets no extra slash, because the result already ends with
        // one.
        if (!result.empty() && !ends_with_separator(result)) result.push_back('/');
        result.append(c.name);
        break;
    }
  }
  return result;
}

std::string normalize(std::string_view path) {
  std::string result = normalize_components(path);
  // Only the exact inputs "." and ".." are kept as they are; "a/.." also collapses to nothing but
  // gives an empty string.
  if (result.empty() && (path == ".." || path == ".")) return std::string(path);
  // A trailing separator is kept, but never doubled on the root and never turns an empty
  // (relative) result into the root.
  if (ends_with_separator(path) && !result.empty() && !ends_with_separator(result)) {
    result.push_back('/');
  }
  return result;
}

// Concatenates before normalizing, so an absolute element does not start over: {"a", "/b"} gives
// "a/b", where `resolve` would give "/b".
std::string join(const std::vector<std::string>& paths) {
  std::string joined;
  for (const std::string& p : paths) {
    joined += p;
    if (!ends_with_separator(p)) joined.push_back('/');
  }
  std::string result = normalize_components(joined);
  // Elements that cancel out, such as {"a", ".."}, and an empty list both give ".".
  return result.empty() ? "." : result;
}

std::string resolve(std::string_view current_dir, const std::vector<std::string>& paths) {
  std::string full(current_dir);
  // An absolute element discards what came before it: from "/x", {"a", "/b", "c"} gives "/b/c".
  for (const std::string& p : paths) push(full, p);
  std::string result = normalize_components(full);
  return result.empty() ? "/" : result;
}

// Drops the last component: "/a/b/" gives "/a", "/a" gives "/", and a single relative name gives
// an empty string. The empty path and the root throw.
std::string dirname(std::string_view path) {
  auto parts = components(path);
  if (parts.empty() || (parts.size() == 1 && parts.front().kind == Component::Kind::Root)) {
    throw Failure("path does not have a parent");
  }
  parts.pop_back();
  return rebuild(parts);
}

std::string extname(std::string_view path) {
  const auto name = file_name(path);
  if (!name) throw Failure("path does not have an extension");
  const auto dot = name->rfind('.');
  // A dot in first place marks a hidden file, not an extension, so ".profile" throws. "a.tar.gz"
  // gives "gz", and "a." gives an empty string.
  if (dot == std::string_view::npos || dot == 0) throw Failure("path does not have an extension");
  return std::string(name->substr(dot + 1));
}

std::string basename(std::string_view path, std::optional<std::string_view> ext) {
  const auto name = file_name(path);
  if (!name) throw Failure("path does not have a basename");
  std::string_view out = *name;
  // `ext` is matched as a plain suffix, dot included: "a.txt" with ".txt" gives "a", with "txt"
  // gives "a.".
  if (ext && out.ends_with(*ext)) out.remove_suffix(ext->size());
  return std::string(out);
}

}  // namespace kq::commands::path
