// The one shape of a command family: a table of its commands, by name, with the code that answers
// each and the thread it answers on. A family's has_command and its thread choice come from its
// table, and so does the "Command <name> not found" answer for a name it does not offer.
#pragma once

#include <boost/json/value.hpp>

#include <exception>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/failure.hpp"
#include "bridge/arguments.hpp"
#include "bridge/command_family.hpp"
#include "bridge/invocation.hpp"

namespace kq::bridge {

// "runtime error: <text>": how a failure below the commands (the window layer, the system)
// reaches the page.
[[nodiscard]] inline Failure runtime_failure(std::string_view text) {
  return Failure("runtime error: " + std::string(text));
}

// What every family's call holds: the invocation, its arguments decoded on demand, and whether
// the command has answered already.
class CommandCall {
 public:
  explicit CommandCall(Invocation& invocation) : invocation_(invocation), args_(invocation) {}

  const Args& args() const { return args_; }
  std::string_view command() const { return invocation_.command; }
  const CallerWebview& caller() const { return invocation_.caller; }
  const InvokeRequest& request() const { return invocation_.request; }
  // The document the call came from (caller_document).
  PageDocument document() const {
    return caller_document(invocation_.caller, invocation_.request.url);
  }

  // Answers now with a response of any kind; what the handler then returns is not used.
  void answer(InvokeResponse response) {
    answered_ = true;
    invocation_.resolver.resolve(std::move(response));
  }
  // The resolver, for an answer given later or on another thread; what the handler returns is not
  // used. A failure thrown by the handler still rejects the call if nothing has answered it yet.
  Resolver answer_later() {
    answered_ = true;
    return invocation_.resolver;
  }
  bool answered() const { return answered_; }

 private:
  Invocation& invocation_;
  Args args_;
  bool answered_ = false;
};

template <class Call>
class CommandTable {
 public:
  using Handler = std::function<boost::json::value(Call&)>;
  struct Row {
    std::string_view name;
    // None for a command the family's catalogue lists that this build does not offer: its calls
    // are refused as not found, before anything of their payload is read.
    Handler handler;
    // Unmarked rows take the table's thread.
    std::optional<Thread> thread = std::nullopt;
    // The command takes image data: its payload's "rgba" byte arrays are read packed.
    bool image_data = false;
  };

  // `unmarked` is the thread of the rows that name none: Main for a family whose commands all act
  // on native objects.
  CommandTable(std::initializer_list<Row> rows, Thread unmarked = Thread::Task) {
    for (Row row : rows) {
      if (!row.thread) row.thread = unmarked;
      if (!rows_.emplace(row.name, row).second)
        throw std::logic_error("command listed twice: " + std::string(row.name));
    }
  }

  bool offers(std::string_view name) const { return offered(name) != nullptr; }
  // Where the command's work is done; a name the table does not offer is answered at once.
  Thread thread(std::string_view name) const {
    const Row* row = offered(name);
    return row != nullptr ? *row->thread : Thread::Any;
  }
  bool takes_image_data(std::string_view name) const {
    const Row* row = offered(name);
    return row != nullptr && row->image_data;
  }
  // Every name in the table, offered here or not, in byte order.
  std::vector<std::string_view> names() const {
    std::vector<std::string_view> out;
    for (const auto& entry : rows_) out.push_back(entry.first);
    return out;
  }

  // Runs the command of `invocation` with the call `make(invocation)` builds, and answers with
  // what its handler returns unless it has answered itself. A Failure (argument errors included)
  // rejects the call with its text, anything else as a runtime error.
  template <class Make>
  void run(Invocation& invocation, Make&& make) const {
    const Row* row = offered(invocation.command);
    if (row == nullptr) {
      invocation.resolver.reject("Command " + invocation.command + " not found");
      return;
    }
    try {
      Call call = make(invocation);
      boost::json::value answer = row->handler(call);
      if (!call.answered()) invocation.resolver.resolve(InvokeResponse::ok_value(answer));
    } catch (const Failure& e) {
      invocation.resolver.reject(e.what());
    } catch (const std::exception& e) {
      invocation.resolver.reject(runtime_failure(e.what()).what());
    }
  }

 private:
  const Row* offered(std::string_view name) const {
    const auto it = rows_.find(name);
    return it == rows_.end() || !it->second.handler ? nullptr : &it->second;
  }

  std::map<std::string_view, Row, std::less<>> rows_;
};

// A family written as a table: `table()` lists its commands and `make_call` builds the call its
// handlers take.
template <class Call>
class TableFamily : public CommandFamily {
 public:
  bool has_command(std::string_view command) const final { return table().offers(command); }
  Thread thread(std::string_view command) const final { return table().thread(command); }
  bool takes_image_data(std::string_view command) const final {
    return table().takes_image_data(command);
  }
  std::vector<std::string_view> command_names() const final { return table().names(); }
  void invoke(Invocation invocation) final;

 protected:
  virtual const CommandTable<Call>& table() const = 0;
  virtual Call make_call(Invocation& invocation) = 0;
};

// Not inline: a family whose call type is private to its source file declares its instantiation
// extern, and this is instantiated there.
template <class Call>
void TableFamily<Call>::invoke(Invocation invocation) {
  table().run(invocation, [this](Invocation& i) -> Call { return make_call(i); });
}

}  // namespace kq::bridge
