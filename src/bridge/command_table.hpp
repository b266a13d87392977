// The one shape of a command family: a table of its commands, by name, with the arguments each
// declares, the code that answers it and the thread it answers on. A family's has_command and its
// thread choice come from its table, and so does the "Command <name> not found" answer for a name
// it does not offer.
//
// A row is written with `command`: its name, then its arguments in the order the command reads
// them, then its handler, which takes the call and the decoded arguments:
//
//   command("set_title", kWindow, required<std::string>("value"))
//       .answers([](HostCall&, native::Window& w, const std::string& title) { w.set_title(title);
//       })
//
// The arguments are decoded in the declared order before the handler runs, so the first bad one
// is the one reported. An argument may stand for an object the call acts on (a window named by
// "label"): it is decoded in its place and looked up once every argument has been decoded, and the
// handler gets the object. A handler that returns nothing answers null.
#pragma once

#include <boost/json/value.hpp>

#include <cstddef>
#include <exception>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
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
// the handler has taken over the answering.
class CommandCall {
 public:
  explicit CommandCall(Invocation& invocation) : invocation_(invocation), args_(invocation) {}

  const Args& args() const { return args_; }
  std::string_view command() const { return invocation_.command; }
  const Caller& caller() const { return invocation_.caller; }
  const InvokeRequest& request() const { return invocation_.request; }
  // The document the call came from (caller_document).
  PageDocument document() const {
    return caller_document(invocation_.caller, invocation_.request.url);
  }

  // Answers now with a response of any kind; what the handler then returns is not used.
  void answer(InvokeResponse response) {
    taken_over_ = true;
    invocation_.resolver.resolve(std::move(response));
  }
  // The resolver, for an answer given later or on another thread; what the handler returns is not
  // used. A failure thrown by the handler still rejects the call if nothing has answered it yet.
  Resolver answer_later() {
    taken_over_ = true;
    return invocation_.resolver;
  }
  // The handler answered (answer) or took the resolver for a later answer (answer_later): the
  // table does not answer with what it returns.
  bool taken_over() const { return taken_over_; }

 private:
  Invocation& invocation_;
  Args args_;
  bool taken_over_ = false;
};

// --- Declared arguments ---------------------------------------------------------------------
//
// An argument of a row is anything with `decode(const CommandCall&) const`, which reads it (and
// throws its ArgError); one with `resolve(Call&, decoded&) const` as well stands for an object
// looked up after every argument has been decoded, and the handler gets what resolve returns.

// The member `name` decoded as T; absent, it fails as missing.
template <class T>
struct Required {
  std::string_view name;
  T decode(const CommandCall& call) const { return call.args().required<T>(name); }
};
// The member `name` decoded as T, or nothing when it is absent or null.
template <class T>
struct Optional {
  std::string_view name;
  std::optional<T> decode(const CommandCall& call) const { return call.args().optional<T>(name); }
};
// The member itself, not copied, for a handler that reads it with rules of its own.
struct RequiredValue {
  std::string_view name;
  const boost::json::value& decode(const CommandCall& call) const {
    return call.args().required_value(name);
  }
};
// The same, null when the member is absent or null.
struct OptionalValue {
  std::string_view name;
  const boost::json::value* decode(const CommandCall& call) const {
    return call.args().optional_value(name);
  }
};

template <class T>
constexpr Required<T> required(std::string_view name) {
  return {name};
}
template <class T>
constexpr Optional<T> optional(std::string_view name) {
  return {name};
}
constexpr RequiredValue required_value(std::string_view name) {
  return {name};
}
constexpr OptionalValue optional_value(std::string_view name) {
  return {name};
}

template <class F, class... Params>
struct Answered;

template <class Call>
class CommandTable {
 public:
  using Handler = std::function<boost::json::value(Call&)>;
  struct Row {
    // A row written as `command(...).answers(fn)`.
    template <class F, class... Params>
    Row(Answered<F, Params...> written)  // NOLINT(google-explicit-constructor): the rows of a table
        : name(written.command.name()),
          handler([written = std::move(written)](Call& call) {
            return written.command.run(call, written.fn);
          }),
          thread(written.command.thread()),
          image_data(written.command.image_data()) {}
    // A command the family's catalogue lists that this build does not offer: `{"name", nullptr}`.
    Row(std::string_view command_name, std::nullptr_t /*not offered*/)
        : name(command_name), thread(std::nullopt), image_data(false) {}

    std::string_view name;
    // None for a command the family's catalogue lists that this build does not offer: its calls
    // are refused as not found, before anything of their payload is read.
    Handler handler;
    // Unmarked rows take the table's thread.
    std::optional<Thread> thread;
    // The command takes image data: its payload's "rgba" byte arrays are read packed.
    bool image_data;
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
  // what its handler returns unless the handler has taken the answering over. A Failure (argument
  // errors included) rejects the call with its text, anything else as a runtime error.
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
      if (!call.taken_over()) invocation.resolver.resolve(InvokeResponse::ok_value(answer));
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

namespace detail {

template <class Param, class Call, class Value>
decltype(auto) resolved(const Param& param, Call& call, Value& value) {
  if constexpr (requires { param.resolve(call, value); }) {
    return param.resolve(call, value);
  } else {
    return (value);
  }
}

// A decoded argument as held until the handler has run: a reference stays one.
template <class Value>
using Held = std::conditional_t<std::is_reference_v<Value>, Value, std::remove_cv_t<Value>>;

}  // namespace detail

// What a row says of its command besides its name, arguments and handler.
struct Marks {
  // Where it runs, when not on the table's thread.
  std::optional<Thread> thread = std::nullopt;
  // It takes image data: its payload's "rgba" byte arrays are read packed.
  bool image_data = false;
};

// A row being written: the command's name, its declared arguments and its marks; `answers` ends
// it with the handler.
template <class... Params>
class Command {
 public:
  constexpr explicit Command(std::string_view name, Params... params)
      : name_(name), params_(std::move(params)...) {}

  // The row's marks, written with designated initialisers: `.marked({.thread = Thread::Task})`.
  constexpr Command marked(Marks marks) const {
    Command out = *this;
    out.marks_ = marks;
    return out;
  }

  // The row whose handler is `fn(call, decoded arguments...)`; it becomes a table's Row.
  template <class F>
  Answered<F, Params...> answers(F fn) const {
    return {*this, std::move(fn)};
  }

  std::string_view name() const { return name_; }
  std::optional<Thread> thread() const { return marks_.thread; }
  bool image_data() const { return marks_.image_data; }

  // Decodes the arguments in their declared order, resolves the objects among them, and returns
  // what fn(call, arguments...) returns (null for nothing).
  template <class Call, class F>
  boost::json::value run(Call& call, const F& fn) const {
    return std::apply([&](const Params&... param) { return run_with(call, fn, param...); },
                      params_);
  }

 private:
  template <class Call, class F>
  static boost::json::value run_with(Call& call, const F& fn, const Params&... param) {
    // Braced initialisation evaluates in the written order.
    std::tuple<detail::Held<decltype(param.decode(call))>...> values{param.decode(call)...};
    return std::apply(
        [&](auto&... value) {
          std::tuple<decltype(detail::resolved(param, call, value))...> args{
              detail::resolved(param, call, value)...};
          return std::apply(
              [&](auto&&... arg) -> boost::json::value {
                if constexpr (std::is_void_v<decltype(fn(call, arg...))>) {
                  fn(call, arg...);
                  return nullptr;
                } else {
                  return boost::json::value(fn(call, arg...));
                }
              },
              args);
        },
        values);
  }

  std::string_view name_;
  std::tuple<Params...> params_;
  Marks marks_;
};

template <class F, class... Params>
struct Answered {
  Command<Params...> command;
  F fn;
};

// The row of command `name` taking `params`, in that order (see the top of this file).
template <class... Params>
constexpr Command<Params...> command(std::string_view name, Params... params) {
  return Command<Params...>(name, std::move(params)...);
}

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
