// A command family: a named set of host commands that pages invoke as "plugin:<family>|<command>".
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/invocation.hpp"
#include "config/capabilities.hpp"

namespace kq::bridge {

// Where a command's work is done, which decides whether a transport may answer a small request
// at once on the main thread, where it arrives, or hands it to the task runtime.
enum class Thread {
  Task,    // as a task of its own on the task runtime: it may take a while (decoding, the system)
  Caller,  // on the thread that dispatches the call: quick, and never waits for the main thread
  Main,    // on the main thread, where it is quick: a task of it would only wait for that thread
};

// The web view a call comes from.
struct CallerWebview {
  std::string window_label;
  std::string webview_label;
};

// One call handed to a family after authorization.
struct Invocation {
  std::string command;  // the command within the family
  InvokeRequest request;
  Resolver resolver;
  CallerWebview caller;
  std::vector<config::CommandGrant> grants;  // the grants that cover the call (may be empty)
};

class CommandFamily {
 public:
  virtual ~CommandFamily() = default;
  virtual std::string_view name() const = 0;
  // Whether the family has a command of this name.
  virtual bool has_command(std::string_view command) const = 0;
  // Runs the command; answers through the invocation's resolver.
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
