#include <gtest/gtest.h>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <optional>
#include <string>
#include <vector>

#include "bridge/command_table.hpp"

namespace kq::bridge {
namespace {

namespace json = boost::json;

// An object a row can declare among its arguments: named by "label", looked up after every
// argument has been decoded. Only "main" exists.
struct Thing {
  std::string decode(const CommandCall& call) const {
    return call.args().optional<std::string>("label").value_or("main");
  }
  const std::string& resolve(CommandCall&, const std::string& label) const {
    if (label != "main") throw Failure("thing not found");
    return label;
  }
};

// Runs `command` of `table` and returns "error <text>", the JSON answer, or "unanswered" when the
// call is not answered by the time the table returns.
std::string run(const CommandTable<CommandCall>& table, const std::string& command,
                std::string_view payload) {
  std::optional<InvokeResponse> response;
  Invocation invocation;
  invocation.command = command;
  invocation.request.body = json::parse(payload);
  invocation.resolver = Resolver([&](InvokeResponse r) { response = std::move(r); });
  table.run(invocation, [](Invocation& i) { return CommandCall(i); });
  if (!response) return "unanswered";
  if (const auto* e = std::get_if<InvokeResponse::Error>(&response->result))
    return "error " + std::string(e->value.as_string());
  return std::get<InvokeResponse::Json>(response->result).text;
}

// The resolvers that "later" took.
std::vector<Resolver> later;

const CommandTable<CommandCall>& table() {
  static const CommandTable<CommandCall> t = {
      command("pair", required<std::uint32_t>("a"), optional<std::string>("b"))
          .answers([](CommandCall&, std::uint32_t a, const std::optional<std::string>& b) {
            return std::to_string(a) + "/" + b.value_or("-");
          }),
      command("on_thing", Thing{}, required<bool>("value"))
          .answers([](CommandCall&, const std::string& thing, bool value) {
            return thing + (value ? " on" : " off");
          }),
      command("nothing").answers([](CommandCall&) {}),
      command("later").answers([](CommandCall& call) {
        later.push_back(call.answer_later());
        return 1;
      }),
      command("fails", required<bool>("value")).answers([](CommandCall&, bool) -> int {
        throw std::runtime_error("disk full");
      }),
      {"unoffered", nullptr},
  };
  return t;
}

TEST(CommandTableTest, ArgumentsAreDecodedInTheDeclaredOrder) {
  struct Case {
    std::string command, payload, expected;
  };
  const std::vector<Case> cases = {
      {"pair", R"({"a":7,"b":"x"})", R"("7/x")"},
      {"pair", R"({"a":7})", R"("7/-")"},
      // Both bad: the first declared is reported, whatever the payload's order.
      {"pair", R"({"b":1,"a":"x"})",
       "error invalid args `a` for command `pair`: invalid type: string \"x\", expected u32"},
      {"pair", R"({"b":1})",
       "error invalid args `a` for command `pair`: command pair missing "
       "required key a"},
      {"pair", R"({"a":1,"b":true})",
       "error invalid args `b` for command `pair`: invalid type: boolean `true`, expected a "
       "string"},
      // The object is looked up after every argument: a bad argument comes first.
      {"on_thing", R"({"value":true})", R"("main on")"},
      {"on_thing", R"({"label":"other","value":1})",
       "error invalid args `value` for command `on_thing`: invalid type: integer `1`, expected a "
       "boolean"},
      {"on_thing", R"({"label":5,"value":1})",
       "error invalid args `label` for command `on_thing`: invalid type: integer `5`, expected a "
       "string"},
      {"on_thing", R"({"label":"other","value":false})", "error thing not found"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(run(table(), c.command, c.payload), c.expected) << c.command << " " << c.payload;
}

TEST(CommandTableTest, AnswersAndRefusals) {
  EXPECT_EQ(run(table(), "nothing", "{}"), "null");
  EXPECT_EQ(run(table(), "fails", R"({"value":true})"), "error runtime error: disk full");
  EXPECT_EQ(run(table(), "unoffered", "{}"), "error Command unoffered not found");
  EXPECT_EQ(run(table(), "absent", "{}"), "error Command absent not found");
  EXPECT_FALSE(table().offers("unoffered"));

  // A handler that took the resolver answers itself: what it returns is not used.
  later.clear();
  EXPECT_EQ(run(table(), "later", "{}"), "unanswered");
  ASSERT_EQ(later.size(), 1U);
}

TEST(CommandTableTest, RowsCarryTheirMarks) {
  const CommandTable<CommandCall> t(
      {command("any").marked({.thread = Thread::Any}).answers([](CommandCall&) {}),
       command("image").marked({.image_data = true}).answers([](CommandCall&) {}),
       command("plain").answers([](CommandCall&) {})},
      Thread::Main);
  EXPECT_EQ(t.thread("any"), Thread::Any);
  EXPECT_EQ(t.thread("image"), Thread::Main);
  EXPECT_EQ(t.thread("plain"), Thread::Main);
  EXPECT_TRUE(t.takes_image_data("image"));
  EXPECT_FALSE(t.takes_image_data("any"));
  EXPECT_EQ(t.names(), (std::vector<std::string_view>{"any", "image", "plain"}));
}

}  // namespace
}  // namespace kq::bridge
