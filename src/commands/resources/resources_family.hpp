// The "resources" family: a page releases a host object it holds.
#pragma once

#include "bridge/command_family.hpp"
#include "commands/host.hpp"

namespace kq::commands {

class ResourcesFamily : public bridge::CommandFamily {
 public:
  explicit ResourcesFamily(Host& host) : host_(host) {}

  std::string_view name() const override { return "resources"; }
  bool has_command(std::string_view command) const override { return command == "close"; }
  void invoke(bridge::Invocation call) override;

 private:
  Host& host_;
};

}  // namespace kq::commands
