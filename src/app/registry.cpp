#include "app/registry.hpp"

#include <algorithm>
#include <tuple>

#include "bridge/callback_script.hpp"

namespace kq::app {

// --- WebviewRecord ------------------------------------------------------------------------------

void WebviewRecord::evaluate_script(std::string script, EvalDone done) {
  platform_.on_main(
      [webview = webview_, script = std::move(script), done = std::move(done)]() mutable {
        if (auto w = webview.lock()) {
          w->evaluate_script(script, std::move(done));
        } else if (done) {
          done(std::string("webview not found"));
        }
      });
}

// Both checks of page_document.hpp: the count of documents on the main thread, where the web view
// reports its commits, just before the script is handed to it; the origin in the page.
void WebviewRecord::evaluate_in(const bridge::PageDocument& document, std::string script,
                                EvalDone done) {
  platform_.on_main([webview = webview_, commit = document.commit,
                     script = bridge::document_guarded(document.origin, script),
                     done = std::move(done)]() mutable {
    const auto w = webview.lock();
    if (!w) {
      if (done) done(std::string("webview not found"));
    } else if (w->committed_documents() != commit) {
      if (done) done(std::string(bridge::kDocumentGoneText));
    } else {
      w->evaluate_script(script, std::move(done));
    }
  });
}

// The count of documents here, the origin by the answer function in the page.
void WebviewRecord::answer_in(const bridge::PageDocument& document, std::string script) {
  platform_.on_main(
      [webview = webview_, commit = document.commit, script = std::move(script)]() mutable {
        const auto w = webview.lock();
        if (w && w->committed_documents() == commit) w->evaluate_in_bridge_world(script);
      });
}

void WebviewRecord::run_callback(const bridge::PageDocument& document, std::uint32_t id,
                                 std::string json) {
  platform_.on_main([webview = webview_, commit = document.commit, origin = document.origin, id,
                     json = std::move(json)]() mutable {
    const auto w = webview.lock();
    if (!w || w->committed_documents() != commit) return;
    // One body per origin: the page compiles it once.
    thread_local std::string body_origin;
    thread_local std::string body;
    if (body.empty() || origin != body_origin) {
      body = bridge::document_guarded(origin, bridge::kAnswerFunctionBody);
      body_origin = origin;
    }
    std::vector<native::Webview::ScriptArgument> arguments;
    arguments.push_back({std::string(bridge::kAnswerIdArgument), static_cast<double>(id)});
    arguments.push_back({std::string(bridge::kAnswerJsonArgument), std::move(json)});
    w->call_function(body, std::move(arguments));
  });
}

std::uint64_t WebviewRecord::committed_documents() const {
  const auto w = webview_.lock();
  return w ? w->committed_documents() : 0;
}

std::optional<std::string> WebviewRecord::shown_url() const {
  if (!platform_.is_main_thread()) return std::nullopt;
  const auto w = webview_.lock();
  if (!w) return std::nullopt;
  return w->url();
}

// --- Registry -----------------------------------------------------------------------------------

Registry::Registry(native::Platform& platform, const config::PackagedContext& context)
    : platform_(platform), context_(context) {}

bool Registry::has_window(const std::string& label) const {
  std::lock_guard lock(mutex_);
  return windows_.count(label) != 0;
}

bool Registry::has_webview(const std::string& label) const {
  std::lock_guard lock(mutex_);
  return webviews_.count(label) != 0;
}

void Registry::add_window(const std::string& label, std::shared_ptr<native::Window> window) {
  std::lock_guard lock(mutex_);
  WindowEntry entry;
  entry.window = std::move(window);
  entry.order = next_order_++;
  windows_[label] = std::move(entry);
}

void Registry::add_webview(const std::shared_ptr<native::Webview>& webview,
                           const std::string& window_label) {
  std::lock_guard lock(mutex_);
  webviews_[webview->label()] =
      std::make_shared<WebviewRecord>(platform_, webview, window_label, next_order_++);
}

Registry::Removed Registry::remove_window(const std::string& label) {
  Removed removed;
  std::lock_guard lock(mutex_);
  if (auto w = windows_.find(label); w != windows_.end()) {
    removed.resources.push_back(w->second.resources);
    windows_.erase(w);
  }
  std::erase_if(webviews_, [&](const auto& item) {
    if (item.second->window_label() != label) return false;
    removed.resources.push_back(item.second->resources());
    return true;
  });
  removed.last = windows_.empty();
  return removed;
}

void Registry::release_resources() {
  app_resources_.clear();
  std::lock_guard lock(mutex_);
  for (auto& [label, entry] : windows_) entry.resources->clear();
  for (auto& [label, record] : webviews_) record->resources()->clear();
}

void Registry::clear() {
  std::lock_guard lock(mutex_);
  webviews_.clear();
  windows_.clear();
}

std::shared_ptr<WebviewRecord> Registry::record(const std::string& label) const {
  std::lock_guard lock(mutex_);
  auto it = webviews_.find(label);
  return it == webviews_.end() ? nullptr : it->second;
}

std::shared_ptr<bridge::WebviewPort> Registry::find(const std::string& label) const {
  return record(label);
}

std::vector<std::shared_ptr<bridge::WebviewPort>> Registry::all() const {
  std::lock_guard lock(mutex_);
  std::vector<std::shared_ptr<bridge::WebviewPort>> out;
  for (const auto& [label, record] : webviews_) out.push_back(record);
  return out;
}

std::shared_ptr<native::Window> Registry::window(const std::string& label) const {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.window;
}

std::vector<std::string> Registry::window_labels() const {
  std::lock_guard lock(mutex_);
  std::vector<std::pair<std::uint64_t, std::string>> ordered;
  for (const auto& [label, entry] : windows_) ordered.emplace_back(entry.order, label);
  std::sort(ordered.begin(), ordered.end());
  std::vector<std::string> out;
  for (auto& [order, label] : ordered) out.push_back(std::move(label));
  return out;
}

std::shared_ptr<native::Webview> Registry::webview(const std::string& label) const {
  const auto found = record(label);
  return found ? found->native() : nullptr;
}

std::vector<std::pair<std::string, std::string>> Registry::webview_labels() const {
  std::lock_guard lock(mutex_);
  std::vector<std::tuple<std::uint64_t, std::string, std::string>> ordered;
  for (const auto& [label, record] : webviews_)
    ordered.emplace_back(record->order(), record->window_label(), label);
  std::sort(ordered.begin(), ordered.end());
  std::vector<std::pair<std::string, std::string>> out;
  for (auto& [order, window, label] : ordered)
    out.emplace_back(std::move(window), std::move(label));
  return out;
}

std::shared_ptr<commands::ResourceTable> Registry::window_resources(const std::string& label) {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.resources;
}

std::shared_ptr<commands::ResourceTable> Registry::webview_resources(const std::string& label) {
  const auto found = record(label);
  return found ? found->resources() : nullptr;
}

}  // namespace kq::app
