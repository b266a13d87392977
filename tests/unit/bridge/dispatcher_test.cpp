/*
 * Sends calls through a Dispatcher to small test families and checks which are admitted, how they
 * are answered and on which thread each step runs. A call passes the key check first, then route
 * decides on it, and only then may the family be invoked. The thread test replaces the executors
 * by queues that it drains itself, and the tests of mismatched keys supply the clock, so neither
 * depends on real time. What the dispatcher reports goes to a string stream, part of it only when
 * the dispatcher is destroyed.
 */
#include "bridge/dispatcher.hpp"

#include "commands/channel/channel.hpp"

#include <gtest/gtest.h>
#include <boost/json/value.hpp>

#include <chrono>
#include <deque>
#include <functional>
#include <sstream>
#include <thread>

namespace kq::bridge {
namespace {

// The key must match in full. The stale keys in the first test differ from it in the case of the
// last letter or by one extra character.
constexpr std::string_view kKey = "0123456789abcdefghij";

// A "window" family whose inner_size answers twice, the first answer being the one that counts.
class TwiceAnsweringFamily : public CommandFamily {
 public:
  std::string_view name() const override { return "window"; }
  bool has_command(std::string_view command) const override { return command == "inner_size"; }
  void invoke(Invocation call) override {
    ++calls;
    call.resolver.resolve(InvokeResponse::ok_json("\"first\""));
    // This second answer must be dropped: the tests expect "first" alone in the recorded list.
    call.resolver.resolve(InvokeResponse::ok_json("\"second\""));
  }
  int calls = 0;
};

struct Fixture {
  Fixture() {
    auto owned = std::make_unique<TwiceAnsweringFamily>();
    // The raw pointer is taken before the move. The registry owns the family from then on, so the
    // pointer is good as long as the fixture lives.
    family = owned.get();
    families.add(std::move(owned));
    families.add(
        std::make_unique<commands::ChannelFamily>(std::make_shared<commands::ChannelDataQueue>()));
  }

  // Records an answer as text, with "error " in front of a failure. It handles JSON answers and
  // errors that are strings; std::get or as_string throws for other kinds. The resolver refers to
  // this fixture and must not outlive it.
  Resolver recorder() {
    return Resolver([this](InvokeResponse r) {
      answers.push_back(
          r.is_error()
              ? "error " + std::string(std::get<InvokeResponse::Error>(r.result).value.as_string())
              : std::get<InvokeResponse::Json>(r.result).text);
    });
  }

  std::vector<std::string> dispatch(std::string key, std::string cmd = "plugin:window|inner_size",
                                    std::string url = "orvane://localhost") {
    InvokeRequest request;
    request.cmd = std::move(cmd);
    request.url = std::move(url);
    request.body = boost::json::object();
    request.invoke_key = std::move(key);
    answers.clear();
    // The transports' order: the key, then authorization, then the family.
    const CallerWebview caller{"main", "main"};
    // A key that is not admitted leads to no answer at all, not to an error, so the caller gets an
    // empty list.
    if (dispatcher.admits(request.invoke_key)) {
      RouteDecision decision = dispatcher.route(request, caller);
      dispatcher.run(std::move(decision), std::move(request), recorder(), caller);
    }
    // Hands the answers over and leaves the list empty. This works because the dispatcher here has
    // no executors of its own set, and the answers are in by the time run returns.
    return std::exchange(answers, {});
  }

  CommandAuthority authority;
  FamilyRegistry families;
  TwiceAnsweringFamily* family = nullptr;
  std::ostringstream diagnostics;
  std::vector<std::string> answers;
  // Declared last because it is built from the members above and is destroyed before them; its
  // destructor may still write to diagnostics. The families are added later, in the constructor
  // body, and are found all the same.
  Dispatcher dispatcher{InvokeKey(std::string(kKey)), authority, families, diagnostics};
};

TEST(Dispatch, StaleKeyIsDroppedWithOneLine) {
  for (const std::string stale : {"", "0123456789abcdefghiJ", "0123456789abcdefghij0"}) {
    // A fresh fixture for each key, because only a dispatcher's first mismatch is written at once.
    Fixture f;
    EXPECT_TRUE(f.dispatch(stale).empty()) << stale;
    EXPECT_EQ(f.family->calls, 0);
    const std::string line = f.diagnostics.str();
    EXPECT_EQ(line, "mismatched __ORVANE_INVOKE_KEY__, the request was dropped\n");
    // Neither the real key nor the one that was sent may show up in the output.
    EXPECT_EQ(line.find(kKey), std::string::npos);
    // Searching for an empty string finds it at position 0, so the check makes sense only for a
    // key with characters.
    if (!stale.empty()) {
      EXPECT_EQ(line.find(stale), std::string::npos);
    }
  }
}

TEST(Dispatch, MatchingKeyReachesTheFamilyAndAnswersOnce) {
  Fixture f;
  EXPECT_EQ(f.dispatch(std::string(kKey)), (std::vector<std::string>{"\"first\""}));
  EXPECT_EQ(f.family->calls, 1);
  EXPECT_EQ(f.diagnostics.str(), "");
}

TEST(Dispatch, RefusalsComeFromAuthorization) {
  const std::pair<std::string, std::string> cases[] = {
      {"https://qorva.karvel.ai", "error Command plugin:window|inner_size not allowed by ACL"},
      {"orvane://localhost/index.html", "\"first\""},
  };
  for (const auto& [url, answer] : cases) {
    Fixture f;
    EXPECT_EQ(f.dispatch(std::string(kKey), "plugin:window|inner_size", url),
              (std::vector<std::string>{answer}))
        << url;
    // The channel-data fetch is exempt from the check: it reaches the family from any page.
    EXPECT_EQ(f.dispatch(std::string(kKey), "plugin:__ORVANE_CHANNEL__|fetch", url),
              (std::vector<std::string>{"error missing channel id header"}))
        << url;
  }
  // An empty command name is put into the message as it is, hence the two spaces.
  Fixture f;
  EXPECT_EQ(f.dispatch(std::string(kKey), ""),
            (std::vector<std::string>{"error Command  not found"}));
}

// Where calls run. A "window" family marks one command of each kind and records the thread each
// step ran on; the executors are queues run by the test, so a step that waited for another thread
// would never finish.
class MarkedFamily : public CommandFamily {
 public:
  explicit MarkedFamily(const std::string& current) : current_(current) {}
  std::string_view name() const override { return "window"; }
  bool has_command(std::string_view command) const override {
    return command == "title" || command == "inner_size" || command == "is_focused";
  }
  Thread thread(std::string_view command) const override {
    // One command for each kind: title is Any, inner_size is Main, and is_focused falls through to
    // Task.
    return command == "title" ? Thread::Any : command == "inner_size" ? Thread::Main : Thread::Task;
  }
  void invoke(Invocation call) override {
    // Stays empty if the family is never invoked, which is how the test sees that a refused call
    // did not reach it.
    ran_on = current_;
    call.resolver.resolve(InvokeResponse::ok_json("null"));
  }
  std::string ran_on;

 private:
  // Refers to the name of the running thread in QueuedThreads, which must therefore outlive the
  // family.
  const std::string& current_;
};

// No real threads are involved: `current` names the thread that the running step is meant to be
// on.
struct QueuedThreads {
  std::string current = "main";
  std::deque<std::function<void()>> main_queue, tasks;

  Executors executors() {
    // In order: whether the caller is on the main thread, how to post work to it, and how to start
    // a task. The three capture this object, so it has to stay in place while a dispatcher uses
    // them.
    return {[this] { return current == "main"; },
            [this](std::function<void()> work) { main_queue.push_back(std::move(work)); },
            [this](std::function<void()> task) { tasks.push_back(std::move(task)); }};
  }
  void run_all() {
    while (!main_queue.empty() || !tasks.empty()) {
      // Tasks go before main work. The loop goes on until both queues are empty, since a step may
      // queue another: a large inner_size call is read as a task, which then posts the invocation
      // to main_queue.
      auto& queue = tasks.empty() ? main_queue : tasks;
      current = tasks.empty() ? "main" : "task";
      auto work = std::move(queue.front());
      queue.pop_front();
      work();
    }
    // Back to main, so that whatever follows starts as if it arrived there.
    current = "main";
  }
};

TEST(Dispatch, CallsRunWhereTheirCommandIsMarked) {
  struct Case {
    std::string command, url;
    std::size_t payload;
    std::string read_on, ran_on;  // ran_on: the family's thread, or where a refusal answered
  };
  // kLarge is one byte over the limit, the smallest payload that is no longer read at once.
  constexpr std::size_t kSmall = 100, kLarge = kAnsweredAtOnceBytes + 1;
  const std::string local = "orvane://localhost", remote = "https://qorva.karvel.ai";
  const Case cases[] = {
      {"title", local, kSmall, "main", "main"},        // Any: where it arrived
      {"title", local, kLarge, "task", "task"},        // Any: where its payload was read
      {"inner_size", local, kSmall, "main", "main"},   // Main
      {"inner_size", local, kLarge, "task", "main"},   // Main: read in a task, then posted
      {"is_focused", local, kSmall, "task", "task"},   // Task, however small
      {"inner_size", remote, kSmall, "main", "main"},  // a refusal, answered at once
      {"inner_size", remote, kLarge, "task", "task"},  // a refusal after a large payload
  };
  for (const Case& c : cases) {
    QueuedThreads threads;
    CommandAuthority authority;
    FamilyRegistry families;
    auto owned = std::make_unique<MarkedFamily>(threads.current);
    MarkedFamily* family = owned.get();
    families.add(std::move(owned));
    std::ostringstream diagnostics;
    const Dispatcher dispatcher(InvokeKey(std::string(kKey)), authority, families, diagnostics,
                                threads.executors());
    InvokeRequest request;
    request.cmd = "plugin:window|" + c.command;
    request.url = c.url;
    const CallerWebview caller{"main", "main"};
    std::string read_on, answered_on;
    // The payload size is just a number here and decides where the body is read; the body itself
    // is a small object in each case.
    dispatcher.read_and_run(
        dispatcher.route(request, caller), c.payload,
        [&](const RouteDecision&) -> std::optional<InvokeRequest> {
          read_on = threads.current;
          request.body = boost::json::object();
          return request;
        },
        Resolver([&](InvokeResponse) { answered_on = threads.current; }), caller);
    threads.run_all();
    const std::string label = c.command + " " + c.url + " " + std::to_string(c.payload);
    EXPECT_EQ(read_on, c.read_on) << label;
    EXPECT_EQ(answered_on, c.ran_on) << label;
    // For the remote address the family must not have run at all; ran_on in the case then tells
    // where the refusal was answered.
    EXPECT_EQ(family->ran_on, c.url == local ? c.ran_on : "") << label;
  }
}

// After the first line, mismatches are counted and summed up in at most a line a second, written
// by the first mismatch a second or more after the last line; the destructor writes what is left.
TEST(Dispatch, MismatchedKeysAreSummedUpOnceASecond) {
  using namespace std::chrono_literals;
  constexpr std::string_view kFirst = "mismatched __ORVANE_INVOKE_KEY__, the request was dropped\n";
  struct Step {
    std::chrono::milliseconds at;
    int mismatches;
    std::string written;  // by this step's mismatches
  };
  // The counts add up between lines: 300 + 200 + 1 gives the 501 written at 1000ms, and 3 + 1 + 1
  // the 5 at 2000ms. At 999ms and 1999ms the second is not yet over. A count of one takes the
  // singular, and the last two mismatches are left for the destructor.
  const Step steps[] = {
      {0ms, 1, std::string(kFirst)},
      {0ms, 300, ""},
      {999ms, 200, ""},
      {1000ms, 1, "mismatched __ORVANE_INVOKE_KEY__, 501 more requests were dropped\n"},
      {1500ms, 3, ""},
      {1999ms, 1, ""},
      {2000ms, 1, "mismatched __ORVANE_INVOKE_KEY__, 5 more requests were dropped\n"},
      {9000ms, 1, "mismatched __ORVANE_INVOKE_KEY__, 1 more request was dropped\n"},
      {9001ms, 2, ""},
  };
  std::ostringstream diagnostics;
  {
    CommandAuthority authority;
    FamilyRegistry families;
    // The clock reads this variable by reference, so it is declared before the dispatcher and
    // outlives it.
    std::chrono::steady_clock::time_point now{};
    const Dispatcher dispatcher(InvokeKey(std::string(kKey)), authority, families, diagnostics,
                                Executors{}, [&now] { return now; });
    for (const Step& step : steps) {
      now = std::chrono::steady_clock::time_point(step.at);
      const std::size_t before = diagnostics.str().size();
      for (int i = 0; i < step.mismatches; ++i) {
        EXPECT_FALSE(dispatcher.admits("stale"));
        // A matching key is neither counted nor written.
        EXPECT_TRUE(dispatcher.admits(kKey));
      }
      EXPECT_EQ(diagnostics.str().substr(before), step.written) << step.at.count();
    }
    // Clears the stream just before the dispatcher is destroyed, so the final check sees only what
    // the destructor wrote.
    diagnostics.str("");
  }
  EXPECT_EQ(diagnostics.str(), "mismatched __ORVANE_INVOKE_KEY__, 2 more requests were dropped\n");
}

TEST(Dispatch, MismatchesFromSeveralThreadsAreAllCounted) {
  constexpr int kThreads = 4;
  constexpr int kEach = 500;
  std::ostringstream diagnostics;
  {
    CommandAuthority authority;
    FamilyRegistry families;
    // The clock stands still, so no second ever passes: the first mismatch is written at once and
    // the other 4 * 500 - 1 = 1999 are left for the destructor.
    const Dispatcher dispatcher(InvokeKey(std::string(kKey)), authority, families, diagnostics,
                                Executors{},
                                [] { return std::chrono::steady_clock::time_point{}; });
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&dispatcher] {
        for (int i = 0; i < kEach; ++i) {
          dispatcher.admits("stale");
          dispatcher.admits(kKey);
        }
      });
    }
    // The threads must finish before the block ends, because they use the dispatcher and its
    // destructor writes the final count.
    for (std::thread& thread : threads) thread.join();
  }
  EXPECT_EQ(diagnostics.str(),
            "mismatched __ORVANE_INVOKE_KEY__, the request was dropped\n"
            "mismatched __ORVANE_INVOKE_KEY__, " +
                std::to_string(kThreads * kEach - 1) + " more requests were dropped\n");
}

}  // namespace
}  // namespace kq::bridge
