// The "image" family: images a page holds in its web view's resource table.
#pragma once

#include "bridge/command_family.hpp"
#include "commands/host.hpp"

namespace kq::commands {

class ImageFamily : public bridge::CommandFamily {
 public:
  explicit ImageFamily(Host& host) : host_(host) {}

  std::string_view name() const override { return "image"; }
  bool has_command(std::string_view command) const override;
  void invoke(bridge::Invocation call) override;

 private:
  Host& host_;
};

}  // namespace kq::commands
