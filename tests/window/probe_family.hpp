/*
 * Serves the bridge commands of the "probe" family to test pages, keeping a reference to the
 * application, which therefore has to outlive it.
 */
#pragma once

#include "app/application.hpp"

namespace kq::probe {

class ProbeFamily final : public bridge::CommandFamily {
 public:
  explicit ProbeFamily(app::Application& app) : app_(app) {}
  std::string_view name() const override { return "probe"; }
  bool has_command(std::string_view command) const override;
  void invoke(bridge::Invocation call) override;

 private:
  void main_from_task(bridge::Invocation call);

  app::Application& app_;
};

}  // namespace kq::probe
