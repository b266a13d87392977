// Path-string manipulation for the "path" family: pure functions over '/'-separated paths.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/failure.hpp"

namespace kq::commands::path {

// One component of a path. "/" separates; repeated separators and a trailing one are ignored; "."
// counts only at the start of a relative path.
struct Component {
  enum class Kind { Root, CurDir, ParentDir, Normal };
  Kind kind;
  std::string_view name;  // the text of a Normal component
  friend bool operator==(const Component&, const Component&) = default;
};

std::vector<Component> components(std::string_view path);

bool is_absolute(std::string_view path);

// Appends `part` to `base` the way a path buffer grows: an absolute part replaces the base;
// otherwise a "/" goes between them unless the base is empty or already ends with one.
void push(std::string& base, std::string_view part);

// The normalizing rule shared by normalize and join: the root appends "/", "." is skipped, ".."
// removes the last component of the result (not past the root or an empty result), and a name is
// appended after a "/" unless the result is empty or ends with "/" or "\".
std::string normalize_components(std::string_view path);

std::string normalize(std::string_view path);
std::string join(const std::vector<std::string>& paths);
// `current_dir` is the absolute folder relative elements start from.
std::string resolve(std::string_view current_dir, const std::vector<std::string>& paths);
std::string dirname(std::string_view path);  // throws Failure
std::string extname(std::string_view path);  // throws Failure
std::string basename(std::string_view path,
                     std::optional<std::string_view> ext = std::nullopt);  // throws Failure

}  // namespace kq::commands::path
