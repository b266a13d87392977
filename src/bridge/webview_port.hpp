// What the page bridge needs of a web view: the registry's record of each web view implements it
// over the native web view (app/registry.hpp), and fakes do in tests.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/page_document.hpp"

namespace kq::bridge {

class WebviewPort {
 public:
  virtual ~WebviewPort() = default;
  virtual const std::string& label() const = 0;
  virtual const std::string& window_label() const = 0;

  // Receives nothing on success, or the evaluation's error text.
  using EvalDone = std::function<void(std::optional<std::string> error)>;
  // Evaluates script in the page's main frame. Callable from any thread; `done` may run on any
  // thread. A web view that is gone reports an error.
  virtual void evaluate_script(std::string script, EvalDone done = {}) = 0;

  // As evaluate_script, but only in `document` (page_document.hpp): when the web view has
  // committed another document since, nothing is evaluated and `done` receives
  // kDocumentGoneText; in the page, the script runs only in a document of `document.origin`.
  virtual void evaluate_in(const PageDocument& document, std::string script,
                           EvalDone done = {}) = 0;

  // Evaluates an answer script (answer_script, callback_script.hpp) in the bridge's script world of
  // the page's main frame, only in `document`: when the web view has committed another document
  // since, nothing is evaluated; in the page, the answer function checks the origin. Callable from
  // any thread; the outcome is not reported.
  virtual void answer_in(const PageDocument& document, std::string script) = 0;

  // Runs the page callback `id` with the value of `json` (JSON text, well-formed UTF-8) in the
  // page's main frame, by calling the function of kAnswerFunctionBody (callback_script.hpp) with
  // them as its arguments; only in `document`, as evaluate_in. Callable from any thread; the
  // outcome is not reported.
  virtual void run_callback(const PageDocument& document, std::uint32_t id, std::string json) = 0;

  // How many documents the web view's main frame has committed so far (PageDocument::commit), on
  // the main thread. A port that cannot tell says 0 always.
  virtual std::uint64_t committed_documents() const { return 0; }

  // The URL of the page the web view shows, when the port can tell: on the main thread, from a
  // web view that is still there. Nothing otherwise.
  virtual std::optional<std::string> shown_url() const { return std::nullopt; }
};

// The web views of the program, by label: the two lookups of the Host (commands/host.hpp) that the
// event bus needs, and all that its tests fake.
class WebviewDirectory {
 public:
  virtual ~WebviewDirectory() = default;
  virtual std::shared_ptr<WebviewPort> find(const std::string& label) const = 0;
  virtual std::vector<std::shared_ptr<WebviewPort>> all() const = 0;
};

}  // namespace kq::bridge
