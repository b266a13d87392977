// Web views as the page bridge sees them (WebviewPort), without a page, for the bridge's, the event
// bus's and the families' tests: each records the scripts it is asked to evaluate and the callbacks
// it is asked to run, and answers at once; a directory holds them by label.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bridge/webview_port.hpp"

namespace kq::bridge::testing {

class FakePort : public WebviewPort {
 public:
  explicit FakePort(std::string label) : label_(std::move(label)) {}
  const std::string& label() const override { return label_; }
  const std::string& window_label() const override { return label_; }
  void evaluate_script(std::string script, EvalDone done) override {
    scripts.push_back(std::move(script));
    if (done) done(failure);
  }
  // Records the script as given, and the document it is for.
  void evaluate_in(const PageDocument& document, std::string script, EvalDone done) override {
    documents.push_back(document);
    evaluate_script(std::move(script), std::move(done));
  }
  // Records the answer script with the evaluated scripts, and the document it is for.
  void answer_in(const PageDocument& document, std::string script) override {
    documents.push_back(document);
    scripts.push_back(std::move(script));
  }
  void run_callback(const PageDocument& document, std::uint32_t id, std::string json) override {
    documents.push_back(document);
    callbacks.emplace_back(id, std::move(json));
  }
  std::optional<std::string> shown_url() const override { return shown; }
  std::uint64_t committed_documents() const override { return commits; }

  std::vector<std::string> scripts;
  std::vector<std::pair<std::uint32_t, std::string>> callbacks;  // (id, JSON text)
  std::vector<PageDocument> documents;  // of each evaluate_in, answer_in and run_callback, in order
  std::uint64_t commits = 0;            // what committed_documents says
  std::optional<std::string> failure;   // what every evaluation reports
  std::optional<std::string> shown;     // the page it says it shows

 private:
  std::string label_;
};

class FakeDirectory : public WebviewDirectory {
 public:
  FakePort& add(const std::string& label) {
    auto view = std::make_shared<FakePort>(label);
    views_[label] = view;
    return *view;
  }
  void remove(const std::string& label) { views_.erase(label); }
  std::shared_ptr<WebviewPort> find(const std::string& label) const override {
    const auto it = views_.find(label);
    return it == views_.end() ? nullptr : it->second;
  }
  std::vector<std::shared_ptr<WebviewPort>> all() const override {
    std::vector<std::shared_ptr<WebviewPort>> out;
    for (const auto& [label, view] : views_) out.push_back(view);
    return out;
  }

 private:
  std::map<std::string, std::shared_ptr<FakePort>> views_;
};

}  // namespace kq::bridge::testing
