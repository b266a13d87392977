#include "config/package_info.hpp"

namespace kq::config {

static void append_joined(std::string& out, char lead, const std::vector<std::string>& parts) {
  for (std::size_t i = 0; i < parts.size(); ++i) {
    out += i == 0 ? lead : '.';
    out += parts[i];
  }
}

std::string SemanticVersion::to_string() const {
  std::string out =
      std::to_string(major) + '.' + std::to_string(minor) + '.' + std::to_string(patch);
  append_joined(out, '-', pre_release);
  append_joined(out, '+', build);
  return out;
}

}  // namespace kq::config
