// The "app" family: facts about the application and a few application-wide actions.
#pragma once

#include <string>
#include <string_view>

#include "commands/host.hpp"

namespace kq::commands {

// The kind of package named by a package-kind marker: "deb", "rpm", "appimage", "msi", "nsis",
// or "app" for anything else (including the marker as built).
std::string package_kind(std::string_view marker);

// The package-kind marker as it is in memory now (a packaging step may have rewritten its tail).
std::string read_package_kind_marker();

// The marker's fixed leading text, which the packaging step searches for.
std::string_view package_kind_marker_prefix();

// Its commands run on any thread, but for showing and hiding every window, which runs on the
// main thread.
class AppFamily final : public HostFamily {
 public:
  explicit AppFamily(Host& host) : HostFamily(host) {}

  std::string_view name() const override { return "app"; }

 private:
  const bridge::CommandTable<HostCall>& table() const override;
};

}  // namespace kq::commands
