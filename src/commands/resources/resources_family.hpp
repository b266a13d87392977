// The "resources" family: a page releases a host object it holds. Its one command answers on the
// calling thread.
#pragma once

#include "commands/host.hpp"

namespace kq::commands {

class ResourcesFamily final : public HostFamily {
 public:
  explicit ResourcesFamily(Host& host) : HostFamily(host) {}

  std::string_view name() const override { return "resources"; }

 private:
  const bridge::CommandTable<HostCall>& table() const override;
};

}  // namespace kq::commands
