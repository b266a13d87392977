#include "config/fatal.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace kq::config {

void fatal(std::string_view message, std::string_view description) {
  std::string line(message);
  if (!description.empty()) {
    line += ": ";
    line += description;
  }
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  std::_Exit(kFatalExitStatus);
}

}  // namespace kq::config
