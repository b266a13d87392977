/*
 * Checks the tables that hand out numeric ids for shared resources, and the command that closes a
 * resource by id. A counting resource type shows when the last reference is gone, so the tests can
 * tell a real release from a mere lookup failure. The command looks in the caller's webview table,
 * then its window table, then the application table, and a host that logs these requests proves
 * the order.
 */
#include <gtest/gtest.h>
#include <boost/json/parse.hpp>

#include <set>
#include <string>
#include <vector>

#include "commands/resources/resources_family.hpp"
#include "fake_host.hpp"

namespace kq::commands {
namespace {

namespace json = boost::json;

using testing::answer;

// Counts live instances, so that a test sees when a table lets go of one.
struct Tracked : Resource {
  explicit Tracked(int& live) : live_(live) { ++live_; }
  ~Tracked() override { --live_; }
  std::string_view kind() const override { return "Tracked"; }
  int& live_;
};

class ResourcesTest : public ::testing::Test {
 protected:
  testing::FakeHost host;
  ResourcesFamily family{host};
  int live = 0;

  std::string close(std::uint32_t rid) {
    // No caller label is given, so the request comes from the "main" webview.
    return answer(
        testing::invoke(family, "close", json::parse("{\"rid\":" + std::to_string(rid) + "}")));
  }
};

TEST(ResourcesTable, IdsAreDistinctAndNotSequential) {
  ResourceTable table;
  int live = 0;
  std::set<std::uint32_t> ids;
  // The set drops duplicates, so 1000 entries afterwards mean that no id was handed out twice.
  for (int i = 0; i < 1000; ++i) ids.insert(table.add(std::make_shared<Tracked>(live)));
  EXPECT_EQ(ids.size(), 1000u);
  EXPECT_EQ(table.size(), 1000u);
  // Sequential or small ids would all fall in a narrow range; random ones spread over 32 bits.
  EXPECT_GT(*ids.rbegin() - *ids.begin(), 1u << 28);
}

TEST(ResourcesTable, KindChecksAndClear) {
  ResourceTable table;
  int live = 0;
  const std::uint32_t rid = table.add(std::make_shared<Tracked>(live));
  EXPECT_TRUE(table.get_as<Tracked>(rid));
  // Shares the base class but not the type, so asking for it under a Tracked id must give null
  // rather than a wrongly typed pointer.
  struct Other : Resource {
    std::string_view kind() const override { return "Other"; }
  };
  EXPECT_EQ(table.get_as<Other>(rid), nullptr);
  EXPECT_EQ(invalid_resource_message(rid),
            "The resource id " + std::to_string(rid) + " is invalid.");
  // Adds a second instance so that clear() is seen to release more than one.
  table.add(std::make_shared<Tracked>(live));
  EXPECT_EQ(live, 2);
  table.clear();
  EXPECT_EQ(table.size(), 0u);
  EXPECT_EQ(live, 0);
  EXPECT_EQ(table.get(rid), nullptr);
}

// Records which tables a command asks for, in order.
class RecordingHost : public testing::FakeHost {
 public:
  // The request is logged before it is passed on, so the order of entries is the order of lookups.
  ResourceTable& app_resources() override {
    asked.push_back("app");
    return FakeHost::app_resources();
  }
  std::shared_ptr<ResourceTable> window_resources(const std::string& label) override {
    asked.push_back("window " + label);
    return FakeHost::window_resources(label);
  }
  std::shared_ptr<ResourceTable> webview_resources(const std::string& label) override {
    asked.push_back("webview " + label);
    return FakeHost::webview_resources(label);
  }
  std::vector<std::string> asked;
};

TEST(ResourcesClose, TriesWebviewThenWindowThenApplicationAndStopsAtTheFirst) {
  RecordingHost host;
  ResourcesFamily family(host);
  int live = 0;
  const std::uint32_t in_window =
      host.window_resources("main")->add(std::make_shared<Tracked>(live));
  // The window holds the only resource added here, so the next number belongs to none of the
  // tables.
  const std::uint32_t missing = in_window + 1;
  // Adding the resource above already logged "window main"; without this reset the first
  // comparison would contain an extra entry.
  host.asked.clear();
  const auto close = [&](std::uint32_t rid) {
    return answer(
        testing::invoke(family, "close", json::parse("{\"rid\":" + std::to_string(rid) + "}")));
  };
  EXPECT_EQ(close(missing), "error The resource id " + std::to_string(missing) + " is invalid.");
  EXPECT_EQ(host.asked, (std::vector<std::string>{"webview main", "window main", "app"}));
  host.asked.clear();
  EXPECT_EQ(close(in_window), "ok null");
  // The application table is not asked, because the id was found in the window table.
  EXPECT_EQ(host.asked, (std::vector<std::string>{"webview main", "window main"}));
  EXPECT_EQ(live, 0);
  // Closing removes the id, so a second close is an error and not a silent success.
  EXPECT_EQ(close(in_window),
            "error The resource id " + std::to_string(in_window) + " is invalid.");
}

TEST_F(ResourcesTest, CloseReachesEveryTable) {
  auto webview = host.webview_resources("main");
  auto window = host.window_resources("main");
  ResourceTable& app = host.app_resources();
  // The tables hold the only references, so live reaches 0 only if each close really drops its
  // resource.
  const std::uint32_t in_app = app.add(std::make_shared<Tracked>(live));
  const std::uint32_t in_window = window->add(std::make_shared<Tracked>(live));
  const std::uint32_t in_webview = webview->add(std::make_shared<Tracked>(live));
  for (std::uint32_t rid : {in_app, in_window, in_webview}) EXPECT_EQ(close(rid), "ok null");
  EXPECT_EQ(live, 0);
  EXPECT_EQ(webview->size() + window->size() + app.size(), 0u);
}

TEST_F(ResourcesTest, CloseOnlyReachesTheCallersTables) {
  host.add_window("other");
  const std::uint32_t rid = host.webview_resources("other")->add(std::make_shared<Tracked>(live));
  // "main" gets the same message as for an unknown id, and the resource stays alive until "other"
  // itself closes it.
  EXPECT_EQ(close(rid), "error The resource id " + std::to_string(rid) + " is invalid.");
  EXPECT_EQ(live, 1);
  EXPECT_EQ(answer(testing::invoke(family, "close",
                                   json::parse("{\"rid\":" + std::to_string(rid) + "}"), "other")),
            "ok null");
  EXPECT_EQ(live, 0);
}

TEST_F(ResourcesTest, ArgumentErrorsAndCommands) {
  // A missing key and a wrong type give different messages; the string "1" is not converted to a
  // number.
  EXPECT_EQ(answer(testing::invoke(family, "close", json::parse("{}"))),
            "error invalid args `rid` for command `close`: command close missing required key rid");
  EXPECT_EQ(
      answer(testing::invoke(family, "close", json::parse(R"({"rid":"1"})"))),
      "error invalid args `rid` for command `close`: invalid type: string \"1\", expected u32");
  EXPECT_EQ(family.name(), "resources");
  EXPECT_TRUE(family.has_command("close"));
  EXPECT_FALSE(family.has_command("open"));
}

}  // namespace
}  // namespace kq::commands
