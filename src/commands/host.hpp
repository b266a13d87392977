// What the command families need of the program: its windows and web views, their resource tables,
// the platform and the packaged context. The program's registry of windows and web views
// (app::Registry) is the one Host; tests use fakes.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bridge/command_family.hpp"
#include "bridge/command_table.hpp"
#include "bridge/webview_port.hpp"
#include "commands/channel/channel.hpp"
#include "commands/resource_table.hpp"
#include "config/packaged_context.hpp"
#include "native/platform.hpp"

namespace kq::commands {

// The web views as the page bridge sees them (WebviewDirectory: find, all) come with it; for one
// label, find's WebviewPort and webview's native::Webview are two faces of one web view.
class Host : public bridge::WebviewDirectory {
 public:
  virtual native::Platform& platform() = 0;
  virtual const config::PackagedContext& context() const = 0;

  // Windows and web views by label; null when gone. Labels in creation order.
  virtual std::shared_ptr<native::Window> window(const std::string& label) const = 0;
  virtual std::vector<std::string> window_labels() const = 0;
  virtual std::shared_ptr<native::Webview> webview(const std::string& label) const = 0;
  // (window label, web view label) of every web view, in creation order.
  virtual std::vector<std::pair<std::string, std::string>> webview_labels() const = 0;

  // Resource tables; null for a window or web view that is gone.
  virtual ResourceTable& app_resources() = 0;
  virtual std::shared_ptr<ResourceTable> window_resources(const std::string& label) = 0;
  virtual std::shared_ptr<ResourceTable> webview_resources(const std::string& label) = 0;

  virtual std::shared_ptr<commands::ChannelDataQueue> channel_data() const = 0;
};

}  // namespace kq::commands

namespace kq::commands {

// A call of a family whose commands need the host, and the native object the call acts on when
// its row declares one (commands/target.hpp).
class HostCall : public bridge::CommandCall {
 public:
  HostCall(Host& host, bridge::Invocation& invocation) : CommandCall(invocation), host_(host) {}
  Host& host() const { return host_; }

  // Keeps the object the call acts on alive until the call has been answered.
  void hold(std::shared_ptr<void> target) { target_ = std::move(target); }

 private:
  Host& host_;
  std::shared_ptr<void> target_;
};

// A family whose commands take a HostCall.
class HostFamily : public bridge::TableFamily<HostCall> {
 protected:
  explicit HostFamily(Host& host) : host_(host) {}
  HostCall make_call(bridge::Invocation& invocation) override { return {host_, invocation}; }

  Host& host_;
};

}  // namespace kq::commands
