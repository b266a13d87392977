// A command family: a named set of host commands that pages invoke as "plugin:<family>|<command>".
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/invocation.hpp"
#include "bridge/page_document.hpp"
#include "config/capabilities.hpp"

namespace kq::bridge {

// Where a command's work is done. The dispatcher alone acts on it (Dispatcher::run): it runs a
// command where its mark says, posting it to the main thread or starting a task as needed.
enum class Thread {
  Any,   // quick, and touches nothing native: run on whichever thread dispatches the call
  Main,  // quick, and touches windows, web views, menus or the platform: run on the main thread
  Task,  // may take a while (decoding, the file system): run as a task on the task runtime
};

// Who a call comes from: the labels of the caller's window and web view, and its document.
struct Caller {
  std::string window_label;
  std::string webview_label;
  // The web view's committed_documents() when the call arrived: with the origin of the call's url,
  // the document the call came from (caller_document).
  std::uint64_t document = 0;
};

// One call handed to a family after authorization.
struct Invocation {
  std::string command;  // the command within the family
  InvokeRequest request;
  Resolver resolver;
  Caller caller;
  std::vector<config::CommandGrant> grants;  // the grants that cover the call (may be empty)
};

// The document a call came from, the only one its answers and channel messages go to.
inline PageDocument caller_document(const Caller& caller, std::string_view url) {
  return {caller.document, page_origin(url)};
}

class CommandFamily {
 public:
  virtual ~CommandFamily() = default;
  virtual std::string_view name() const = 0;
  // Whether the family has a command of this name.
  virtual bool has_command(std::string_view command) const = 0;
  // Runs the command on the thread its mark names; answers through the invocation's resolver.
  virtual void invoke(Invocation call) = 0;
  // Where the command's work is done.
  virtual Thread thread(std::string_view /*command*/) const { return Thread::Task; }
  // Whether the command takes image data ("rgba" byte arrays), which its payload's reader then
  // packs (read_json_packing).
  virtual bool takes_image_data(std::string_view /*command*/) const { return false; }
  // Every command name the family's table lists, offered in this build or not.
  virtual std::vector<std::string_view> command_names() const { return {}; }
};

// The registered families, in registration order.
class FamilyRegistry {
 public:
  void add(std::unique_ptr<CommandFamily> family) { families_.push_back(std::move(family)); }
  CommandFamily* find(std::string_view name) const {
    for (const auto& f : families_) {
      if (f->name() == name) return f.get();
    }
    return nullptr;
  }
  const std::vector<std::unique_ptr<CommandFamily>>& all() const { return families_; }

 private:
  std::vector<std::unique_ptr<CommandFamily>> families_;
};

}  // namespace kq::bridge
