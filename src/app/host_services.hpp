// What the command families and the page bridge reach of the running program: the platform and the
// packaged context, the windows and web views by label, the host objects that pages hold on them
// and on the application, and the channel data that pages fetch.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/registry.hpp"
#include "bridge/webview_port.hpp"
#include "commands/channel/channel.hpp"
#include "commands/host.hpp"
#include "commands/resource_table.hpp"
#include "config/packaged_context.hpp"
#include "native/platform.hpp"

namespace kq::app {

class HostServices final : public commands::Host {
 public:
  // `platform`, `context` and `registry` must outlive it; the application adds windows and web
  // views to the registry and removes them.
  HostServices(native::Platform& platform, const config::PackagedContext& context,
               Registry& registry);

  // Releases every host object that pages hold: the application's, and those on every window and
  // web view.
  void release_resources();

  // bridge::WebviewDirectory: a web view as the page bridge sees it, by label; null when gone.
  std::shared_ptr<bridge::WebviewPort> find(const std::string& label) const override;
  std::vector<std::shared_ptr<bridge::WebviewPort>> all() const override;

  // commands::Host
  native::Platform& platform() override;
  const config::PackagedContext& context() const override;
  std::shared_ptr<native::Window> window(const std::string& label) const override;
  std::vector<std::string> window_labels() const override;
  std::shared_ptr<native::Webview> webview(const std::string& label) const override;
  std::vector<std::pair<std::string, std::string>> webview_labels() const override;
  commands::ResourceTable& app_resources() override;
  std::shared_ptr<commands::ResourceTable> window_resources(const std::string& label) override;
  std::shared_ptr<commands::ResourceTable> webview_resources(const std::string& label) override;
  std::shared_ptr<commands::ChannelDataQueue> channel_data() const override;

 private:
  native::Platform& platform_;
  const config::PackagedContext& context_;
  Registry& registry_;
  commands::ResourceTable app_resources_;
  std::shared_ptr<commands::ChannelDataQueue> channel_data_;
};

}  // namespace kq::app
