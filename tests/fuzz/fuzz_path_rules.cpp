// Arbitrary paths through the path rules. The input is split at NUL bytes: the first piece is the
// path, all of them are the paths that are joined and resolved. Normalizing is idempotent and
// leaves no "." or ".." behind; the parent, name and extension agree with the components.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "commands/path/path_rules.hpp"

namespace {

using namespace kq::commands::path;

void check(bool condition) {
  if (!condition) __builtin_trap();
}

// Only names, after at most a root.
bool only_names(std::string_view path) {
  for (const Component& c : components(path)) {
    if (c.kind == Component::Kind::CurDir || c.kind == Component::Kind::ParentDir) return false;
  }
  return true;
}

void check_normalized(std::string_view path, const std::string& normal) {
  check(only_names(normal));
  check(normalize_components(normal) == normal);
  check(is_absolute(normal) == is_absolute(path));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> paths;
  for (std::size_t start = 0;;) {
    const std::size_t end = input.find('\0', start);
    paths.emplace_back(input.substr(start, end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  const std::string_view path = paths.front();
  const std::vector<Component> parts = components(path);

  check_normalized(path, normalize_components(path));
  const std::string normal = normalize(path);
  check(normalize_components(normal) == normalize_components(path));

  const std::string joined = join(paths);
  check(!joined.empty());
  if (joined != ".") check_normalized(joined, joined);
  const std::string resolved = resolve("/home/user", paths);
  check(is_absolute(resolved));
  check_normalized(resolved, resolved);

  // The parent has the components but the last.
  try {
    const std::string parent = dirname(path);
    check(!parts.empty());
    const std::vector<Component> parent_parts = components(parent);
    check(parent_parts == std::vector<Component>(parts.begin(), parts.end() - 1));
  } catch (const kq::Failure&) {
    check(parts.empty() || (parts.size() == 1 && parts.front().kind == Component::Kind::Root));
  }

  // The name is the last component; the extension follows its last dot.
  std::string name;
  try {
    name = basename(path);
    check(!parts.empty() && parts.back().kind == Component::Kind::Normal &&
          parts.back().name == name);
  } catch (const kq::Failure&) {
    check(parts.empty() || parts.back().kind != Component::Kind::Normal);
    return 0;
  }
  try {
    const std::string extension = extname(path);
    check(name.size() > extension.size() + 1 && name.ends_with("." + extension));
    check(name.find('.', name.size() - extension.size()) == std::string::npos);
    check(basename(path, "." + extension) + "." + extension == name);
  } catch (const kq::Failure&) {
    check(name.rfind('.') == 0 || name.rfind('.') == std::string::npos);
  }
  return 0;
}
