#include "app/host_services.hpp"

namespace kq::app {

HostServices::HostServices(native::Platform& platform, const config::PackagedContext& context,
                           Registry& registry)
    : platform_(platform),
      context_(context),
      registry_(registry),
      channel_data_(std::make_shared<commands::ChannelDataQueue>()) {}

void HostServices::release_resources() {
  app_resources_.clear();
  registry_.clear_resources();
}

std::shared_ptr<bridge::WebviewPort> HostServices::find(const std::string& label) const {
  return registry_.handle(label);
}

std::vector<std::shared_ptr<bridge::WebviewPort>> HostServices::all() const {
  return registry_.handles();
}

native::Platform& HostServices::platform() {
  return platform_;
}

const config::PackagedContext& HostServices::context() const {
  return context_;
}

std::shared_ptr<native::Window> HostServices::window(const std::string& label) const {
  return registry_.window(label);
}

std::vector<std::string> HostServices::window_labels() const {
  return registry_.window_labels();
}

std::shared_ptr<native::Webview> HostServices::webview(const std::string& label) const {
  return registry_.webview(label);
}

std::vector<std::pair<std::string, std::string>> HostServices::webview_labels() const {
  return registry_.webview_labels();
}

commands::ResourceTable& HostServices::app_resources() {
  return app_resources_;
}

std::shared_ptr<commands::ResourceTable> HostServices::window_resources(const std::string& label) {
  return registry_.window_resources(label);
}

std::shared_ptr<commands::ResourceTable> HostServices::webview_resources(const std::string& label) {
  return registry_.webview_resources(label);
}

std::shared_ptr<commands::ChannelDataQueue> HostServices::channel_data() const {
  return channel_data_;
}

}  // namespace kq::app
