// Every command family the program registers against the capability catalogue: the names in a
// family's table are exactly the commands the catalogue lists for it, and the thread each command
// answers on is the one its table gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "commands/app/app_family.hpp"
#include "commands/channel/channel.hpp"
#include "commands/event/event_bus.hpp"
#include "commands/event/event_family.hpp"
#include "commands/image/image_family.hpp"
#include "commands/menu/menu_family.hpp"
#include "commands/path/path_family.hpp"
#include "commands/resources/resources_family.hpp"
#include "commands/webview/webview_family.hpp"
#include "commands/window/window_family.hpp"
#include "config/capabilities.hpp"
#include "fake_host.hpp"

namespace kq::commands {
namespace {

class NoWebviews : public bridge::WebviewDirectory {
 public:
  std::shared_ptr<bridge::WebviewPort> find(const std::string&) const override { return nullptr; }
  std::vector<std::shared_ptr<bridge::WebviewPort>> all() const override { return {}; }
};

class CatalogueTest : public ::testing::Test {
 protected:
  CatalogueTest() {
    // The families in the order the application registers them.
    families.add(std::make_unique<PathFamily>(host));
    families.add(std::make_unique<commands::EventFamily>(bus, webviews));
    families.add(std::make_unique<WindowFamily>(host));
    families.add(std::make_unique<WebviewFamily>(host));
    families.add(std::make_unique<AppFamily>(host));
    families.add(std::make_unique<ResourcesFamily>(host));
    families.add(std::make_unique<ImageFamily>(host));
    families.add(std::make_unique<MenuFamily>(host, nullptr));
    families.add(std::make_unique<commands::ChannelFamily>(host.channel_data()));
  }

  testing::FakeHost host;
  NoWebviews webviews;
  commands::EventBus bus{webviews};
  bridge::FamilyRegistry families;
  const config::AclCatalogue catalogue = config::make_catalogue();
};

// The commands the catalogue lists for a family: those its permissions allow or deny.
std::set<std::string> catalogued(const config::AclFamily& family) {
  std::set<std::string> out;
  for (const auto& [id, permission] : family.permissions) {
    out.insert(permission.commands_allow.begin(), permission.commands_allow.end());
    out.insert(permission.commands_deny.begin(), permission.commands_deny.end());
  }
  return out;
}

TEST_F(CatalogueTest, EveryFamilyListsExactlyItsCatalogue) {
  ASSERT_EQ(families.all().size(), 9u);
  for (const auto& family : families.all()) {
    const std::vector<std::string_view> names = family->command_names();
    ASSERT_FALSE(names.empty()) << family->name();
    const std::set<std::string> in_table(names.begin(), names.end());
    EXPECT_EQ(in_table.size(), names.size()) << family->name();
    if (family->name() == commands::ChannelFamily::kName) {
      // The channel family is outside the access check: the catalogue does not list it, and its
      // one command is the one the pages' channel fetch calls.
      EXPECT_FALSE(catalogue.families.contains("core:" + std::string(family->name())));
      EXPECT_EQ(in_table, std::set<std::string>{"fetch"});
      EXPECT_EQ(bridge::kChannelFetchCommand,
                "plugin:" + std::string(family->name()) + "|" + *in_table.begin());
      continue;
    }
    const auto entry = catalogue.families.find("core:" + std::string(family->name()));
    ASSERT_NE(entry, catalogue.families.end()) << family->name();
    const std::set<std::string> listed = catalogued(entry->second);
    for (const std::string& command : listed)
      EXPECT_TRUE(in_table.contains(command)) << family->name() << " lacks " << command;
    for (const std::string& command : in_table)
      EXPECT_TRUE(listed.contains(command)) << family->name() << " has uncatalogued " << command;
  }
}

TEST_F(CatalogueTest, OnlyTableCommandsAreOffered) {
  // A command of the catalogue that this build does not offer is listed but refused as unknown.
  const bridge::CommandFamily* window = families.find("window");
  ASSERT_NE(window, nullptr);
  const auto names = window->command_names();
  EXPECT_NE(std::find(names.begin(), names.end(), "activity_name"), names.end());
  EXPECT_FALSE(window->has_command("activity_name"));
  EXPECT_TRUE(window->has_command("inner_size"));
  EXPECT_FALSE(window->has_command("no_such_command"));
  EXPECT_EQ(testing::answer(testing::invoke(*families.find("window"), "activity_name", {})),
            "error Command activity_name not found");
}

TEST_F(CatalogueTest, ThreadChoiceComesFromTheTables) {
  using bridge::Thread;
  struct Row {
    std::string_view family, command;
    Thread thread;
  };
  const Row rows[] = {
      {"app", "version", Thread::Any},
      {"app", "default_window_icon", Thread::Any},
      {"app", "set_app_theme", Thread::Any},
      {"app", "remove_data_store", Thread::Any},
      {"app", "app_show", Thread::Main},
      {"app", "app_hide", Thread::Main},
      {"image", "rgba", Thread::Task},
      {"path", "join", Thread::Any},
      {"path", "resolve_directory", Thread::Any},
      {"image", "new", Thread::Any},
      {"resources", "close", Thread::Any},
      {"window", "inner_size", Thread::Main},
      {"window", "create", Thread::Main},
      {"webview", "webview_size", Thread::Main},
      {"menu", "popup", Thread::Main},
      {"event", "emit", Thread::Any},
      {"window", "activity_name", Thread::Any},  // not offered: refused at once
  };
  for (const Row& row : rows) {
    const bridge::CommandFamily* family = families.find(row.family);
    ASSERT_NE(family, nullptr) << row.family;
    EXPECT_EQ(family->thread(row.command), row.thread) << row.family << "|" << row.command;
  }
}

}  // namespace
}  // namespace kq::commands
