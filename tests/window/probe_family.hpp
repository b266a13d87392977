#pragma once

#include "app/application.hpp"

namespace kq::probe {

// Answers every call of "probe|held" made so far, and sends the messages it holds for its channel
// (then lets the channel go): a command still in flight whose answer and messages come when the
// scenario says. Callable from any thread.
void release_held_calls();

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
