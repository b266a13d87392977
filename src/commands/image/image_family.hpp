// The "image" family: images a page holds in its web view's resource table. Its commands answer on
// the calling thread.
#pragma once

#include "commands/host.hpp"

namespace kq::commands {

class ImageFamily final : public HostFamily {
 public:
  explicit ImageFamily(Host& host) : HostFamily(host) {}

  std::string_view name() const override { return "image"; }

 private:
  const bridge::CommandTable<HostCall>& table() const override;
};

}  // namespace kq::commands
