// The "path" family: well-known folders and path-string manipulation. Its commands answer on the
// calling thread.
#pragma once

#include <functional>
#include <string>

#include "base/os.hpp"
#include "bridge/command_table.hpp"
#include "commands/host.hpp"
#include "commands/path/base_directories.hpp"

namespace kq::commands {

class PathFamily final : public HostFamily {
 public:
  // The current folder, or the system's message when it cannot be read.
  using CurrentDir = std::function<std::string()>;  // throws std::runtime_error(message)

  // Folders follow this build's OS and the process's environment.
  explicit PathFamily(Host& host);
  // For tests: a given OS, environment and current folder.
  PathFamily(Host& host, Os os, path::DirEnvironment env, CurrentDir current_dir);

  std::string_view name() const override { return "path"; }

 private:
  const bridge::CommandTable<HostCall>& table() const override { return table_; }
  bridge::CommandTable<HostCall> make_table();

  Os os_;
  path::DirEnvironment env_;
  CurrentDir current_dir_;
  const bridge::CommandTable<HostCall> table_;
};

}  // namespace kq::commands
