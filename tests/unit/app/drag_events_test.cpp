#include "app/drag_events.hpp"

#include <gtest/gtest.h>
#include <boost/json/serialize.hpp>

#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace kq::app {
namespace {

TEST(DragPageEvent, NameAndPayloadPerStep) {
  using Kind = native::DragEvent::Kind;
  const std::vector<std::string> paths = {"/tmp/kq drop/a.txt", "/home/u/\"b\".png"};
  const std::tuple<Kind, std::string_view, std::string_view> cases[] = {
      {Kind::Enter, "orvane://drag-enter",
       R"({"paths":["/tmp/kq drop/a.txt","/home/u/\"b\".png"],"position":{"x":1.2E1,"y":3.5E0}})"},
      {Kind::Over, "orvane://drag-over", R"({"position":{"x":1.2E1,"y":3.5E0}})"},
      {Kind::Drop, "orvane://drag-drop",
       R"({"paths":["/tmp/kq drop/a.txt","/home/u/\"b\".png"],"position":{"x":1.2E1,"y":3.5E0}})"},
      {Kind::Leave, "orvane://drag-leave", "null"},
  };
  for (const auto& [kind, name, payload] : cases) {
    const DragPageEvent event = drag_page_event({kind, paths, 12, 3.5});
    EXPECT_EQ(event.name, name);
    EXPECT_EQ(boost::json::serialize(event.payload), payload) << name;
  }
}

TEST(DragPageEvent, AnEmptyDropStillListsItsPaths) {
  const DragPageEvent event = drag_page_event({native::DragEvent::Kind::Drop, {}, 0, -4});
  EXPECT_EQ(boost::json::serialize(event.payload), R"({"paths":[],"position":{"x":0E0,"y":-4E0}})");
}

}  // namespace
}  // namespace kq::app
