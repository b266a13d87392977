// The "path" family: well-known folders and path-string manipulation.
#pragma once

#include <functional>
#include <string>

#include "bridge/command_family.hpp"
#include "commands/host.hpp"
#include "commands/path/base_directories.hpp"
#include "native/menu_items.hpp"

namespace kq::commands {

class PathFamily : public bridge::CommandFamily {
 public:
  // The current folder, or the system's message when it cannot be read.
  using CurrentDir = std::function<std::string()>;  // throws std::runtime_error(message)

  // Folders follow this build's OS and the process's environment.
  explicit PathFamily(Host& host);
  // For tests: a given OS, environment and current folder.
  PathFamily(Host& host, native::Os os, path::DirEnvironment env, CurrentDir current_dir);

  std::string_view name() const override { return "path"; }
  bool has_command(std::string_view command) const override;
  void invoke(bridge::Invocation call) override;

 private:
  Host& host_;
  native::Os os_;
  path::DirEnvironment env_;
  CurrentDir current_dir_;
};

}  // namespace kq::commands
