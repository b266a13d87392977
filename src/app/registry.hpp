// The program's windows and web views by label, with the host objects that pages hold on each and
// on the application: the Host that the command families and the page bridge reach. Every method
// takes the registry's lock for one lookup, insertion or removal only, never for a command.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "bridge/webview_port.hpp"
#include "commands/channel/channel.hpp"
#include "commands/host.hpp"
#include "commands/resource_table.hpp"
#include "config/packaged_context.hpp"
#include "native/platform.hpp"

namespace kq::app {

// The registry's one record of a web view: the native web view, the label of its window, the host
// objects that pages hold on it and its place in creation order. It is what the page bridge sees
// of the web view (the program's only WebviewPort). It holds the native web view weakly: the
// window owns it, and a record that a channel or a call still holds outlives neither; it then
// reports "webview not found" or stays silent (WebviewPort).
class WebviewRecord final : public bridge::WebviewPort {
 public:
  WebviewRecord(native::Platform& platform, const std::shared_ptr<native::Webview>& webview,
                std::string window_label, std::uint64_t order = 0)
      : platform_(platform),
        webview_(webview),
        label_(webview->label()),
        window_label_(std::move(window_label)),
        order_(order) {}
  const std::string& label() const override { return label_; }
  const std::string& window_label() const override { return window_label_; }
  void evaluate_script(std::string script, EvalDone done) override;
  void evaluate_in(const bridge::PageDocument& document, std::string script,
                   EvalDone done) override;
  void answer_in(const bridge::PageDocument& document, std::string script) override;
  void run_callback(const bridge::PageDocument& document, std::uint32_t id,
                    std::string json) override;
  std::uint64_t committed_documents() const override;
  std::optional<std::string> shown_url() const override;

  // The native web view; null once it is gone.
  std::shared_ptr<native::Webview> native() const { return webview_.lock(); }
  // The host objects that pages hold on the web view.
  const std::shared_ptr<commands::ResourceTable>& resources() const { return resources_; }
  std::uint64_t order() const { return order_; }

 private:
  native::Platform& platform_;
  const std::weak_ptr<native::Webview> webview_;
  const std::string label_;
  const std::string window_label_;
  const std::shared_ptr<commands::ResourceTable> resources_ =
      std::make_shared<commands::ResourceTable>();
  const std::uint64_t order_;
};

class Registry final : public commands::Host {
 public:
  // `platform` and `context` must outlive it. The application adds windows and web views and
  // removes them.
  Registry(native::Platform& platform, const config::PackagedContext& context);

  // Whether a window, or a web view, has the label.
  bool has_window(const std::string& label) const;
  bool has_webview(const std::string& label) const;

  void add_window(const std::string& label, std::shared_ptr<native::Window> window);
  // Adds a web view of the window `window_label` (which holds it) under the web view's label.
  void add_webview(const std::shared_ptr<native::Webview>& webview,
                   const std::string& window_label);

  // Removes the window and its web views: their host-object tables, and whether no window is left.
  struct Removed {
    std::vector<std::shared_ptr<commands::ResourceTable>> resources;
    bool last = false;
  };
  Removed remove_window(const std::string& label);

  // Releases every host object that pages hold: the application's, and those on every window and
  // web view.
  void release_resources();
  // Forgets every window and web view.
  void clear();

  // bridge::WebviewDirectory: the records of the web views.
  std::shared_ptr<bridge::WebviewPort> find(const std::string& label) const override;
  std::vector<std::shared_ptr<bridge::WebviewPort>> all() const override;

  // commands::Host. webview(label) is the native web view of find(label)'s record.
  native::Platform& platform() override { return platform_; }
  const config::PackagedContext& context() const override { return context_; }
  std::shared_ptr<native::Window> window(const std::string& label) const override;
  std::vector<std::string> window_labels() const override;
  std::shared_ptr<native::Webview> webview(const std::string& label) const override;
  std::vector<std::pair<std::string, std::string>> webview_labels() const override;
  commands::ResourceTable& app_resources() override { return app_resources_; }
  std::shared_ptr<commands::ResourceTable> window_resources(const std::string& label) override;
  std::shared_ptr<commands::ResourceTable> webview_resources(const std::string& label) override;
  std::shared_ptr<commands::ChannelDataQueue> channel_data() const override {
    return channel_data_;
  }

 private:
  struct WindowEntry {
    std::shared_ptr<native::Window> window;
    std::shared_ptr<commands::ResourceTable> resources =
        std::make_shared<commands::ResourceTable>();
    std::uint64_t order = 0;
  };

  std::shared_ptr<WebviewRecord> record(const std::string& label) const;

  native::Platform& platform_;
  const config::PackagedContext& context_;
  commands::ResourceTable app_resources_;
  const std::shared_ptr<commands::ChannelDataQueue> channel_data_ =
      std::make_shared<commands::ChannelDataQueue>();

  mutable std::mutex mutex_;
  std::uint64_t next_order_ = 0;
  std::map<std::string, WindowEntry> windows_;
  std::map<std::string, std::shared_ptr<WebviewRecord>> webviews_;
};

}  // namespace kq::app
