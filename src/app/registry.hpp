// The application's windows and web views by label, with the host objects that pages hold on
// each. Every method takes the registry's lock for one lookup, insertion or removal only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "bridge/webview_port.hpp"
#include "commands/resource_table.hpp"
#include "native/platform.hpp"

namespace kq::app {

// A web view of the application as the page bridge sees it.
class WebviewHandle final : public bridge::WebviewPort {
 public:
  WebviewHandle(native::Platform& platform, std::shared_ptr<native::Webview> webview,
                std::string window_label)
      : platform_(platform),
        webview_(webview),
        label_(webview->label()),
        window_label_(std::move(window_label)) {}
  const std::string& label() const override { return label_; }
  const std::string& window_label() const override { return window_label_; }
  void evaluate_script(std::string script, EvalDone done) override;
  void evaluate_in(const bridge::PageDocument& document, std::string script,
                   EvalDone done) override;
  void run_callback(const bridge::PageDocument& document, std::uint32_t id,
                    std::string json) override;
  std::uint64_t committed_documents() const override;
  std::optional<std::string> shown_url() const override;
  std::shared_ptr<native::Webview> native() const { return webview_.lock(); }

 private:
  native::Platform& platform_;
  std::weak_ptr<native::Webview> webview_;
  std::string label_;
  std::string window_label_;
};

class Registry {
 public:
  // Whether a window, or a web view, has the label.
  bool has_window(const std::string& label) const;
  bool has_webview(const std::string& label) const;

  void add_window(const std::string& label, std::shared_ptr<native::Window> window);
  void add_webview(const std::string& label, std::shared_ptr<native::Webview> webview,
                   std::shared_ptr<WebviewHandle> handle, const std::string& window_label);

  // Removes the window and its web views: their host-object tables, and whether no window is left.
  struct Removed {
    std::vector<std::shared_ptr<commands::ResourceTable>> resources;
    bool last = false;
  };
  Removed remove_window(const std::string& label);

  std::shared_ptr<WebviewHandle> handle(const std::string& label) const;
  std::vector<std::shared_ptr<bridge::WebviewPort>> handles() const;
  std::shared_ptr<native::Window> window(const std::string& label) const;
  // Labels in creation order; web views as (window label, web view label).
  std::vector<std::string> window_labels() const;
  std::shared_ptr<native::Webview> webview(const std::string& label) const;
  std::vector<std::pair<std::string, std::string>> webview_labels() const;
  std::shared_ptr<commands::ResourceTable> window_resources(const std::string& label) const;
  std::shared_ptr<commands::ResourceTable> webview_resources(const std::string& label) const;

  // Releases every host object that pages hold on windows and web views.
  void clear_resources();
  // Forgets every window and web view.
  void clear();

 private:
  struct WindowEntry {
    std::shared_ptr<native::Window> window;
    std::shared_ptr<commands::ResourceTable> resources =
        std::make_shared<commands::ResourceTable>();
    std::uint64_t order = 0;
  };
  struct WebviewEntry {
    std::shared_ptr<native::Webview> webview;
    std::shared_ptr<WebviewHandle> handle;
    std::string window_label;
    std::shared_ptr<commands::ResourceTable> resources =
        std::make_shared<commands::ResourceTable>();
    std::uint64_t order = 0;
  };

  mutable std::mutex mutex_;
  std::uint64_t next_order_ = 0;
  std::map<std::string, WindowEntry> windows_;
  std::map<std::string, WebviewEntry> webviews_;
};

}  // namespace kq::app
