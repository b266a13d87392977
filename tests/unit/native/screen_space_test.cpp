#include "native/screen_space.hpp"

#include <gtest/gtest.h>

namespace kq::native {
namespace {

TEST(ScreenSpace, PointsToDevicePixels) {
  struct Case {
    double points, scale;
    std::uint32_t pixels;
    std::int32_t signed_pixels;
  };
  const Case cases[] = {
      {1200, 1, 1200, 1200}, {1200, 2, 2400, 2400}, {820, 1.5, 1230, 1230},
      {0.75, 2, 2, 2},  // 1.5 rounds up
      {0.2, 2, 0, 0},        {-10, 2, 0, -20},      {-0.75, 2, 0, -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.points << " at " << c.scale);
    EXPECT_EQ(to_device_pixels(c.points, c.scale), c.pixels);
    EXPECT_EQ(to_device_pixels_signed(c.points, c.scale), c.signed_pixels);
  }
  EXPECT_EQ(to_physical(LogicalSize{1200, 820}, 2), (PhysicalSize{2400, 1640}));
  EXPECT_EQ(to_physical(LogicalPosition{-100.5, 25.25}, 2), (PhysicalPosition{-201, 51}));
  EXPECT_EQ(to_logical(PhysicalSize{2400, 1641}, 2), (LogicalSize{1200, 820.5}));
  // A scale the system did not give counts as 1.
  EXPECT_EQ(to_logical(PhysicalSize{300, 200}, 0), (LogicalSize{300, 200}));
}

TEST(ScreenSpace, BottomLeftRectanglesReadFromTheTopLeft) {
  struct Case {
    ScreenRect rect;
    double first_height;
    LogicalPosition top_left;
  };
  const Case cases[] = {
      {{0, 0, 1440, 900}, 900, {0, 0}},               // the first screen itself
      {{0, 70, 1440, 805}, 900, {0, 25}},             // its visible frame: menu bar 25, Dock 70
      {{1440, 0, 1920, 1080}, 900, {1440, -180}},     // a taller screen to the right, bottoms level
      {{0, 900, 1920, 1080}, 900, {0, -1080}},        // a screen above the first
      {{-1280, -800, 1280, 800}, 900, {-1280, 900}},  // below and to the left
  };
  for (const Case& c : cases) {
    const LogicalPosition p = top_left_of(c.rect, c.first_height);
    EXPECT_EQ(p, c.top_left);
    // And back: the origin of a rectangle of that height with that top-left corner.
    const LogicalPosition origin = screen_origin_of(p, c.rect.height, c.first_height);
    EXPECT_EQ(origin, (LogicalPosition{c.rect.x, c.rect.y}));
  }
}

TEST(ScreenSpace, ScreensAsMonitors) {
  ScreenDescription retina{"Built-in Retina Display", {0, 0, 1512, 982}, {0, 0, 1512, 950}, 2};
  const Monitor m = monitor_of(retina, 982);
  EXPECT_EQ(m.name, "Built-in Retina Display");
  EXPECT_EQ(m.scale_factor, 2);
  EXPECT_EQ(m.position, (PhysicalPosition{0, 0}));
  EXPECT_EQ(m.size, (PhysicalSize{3024, 1964}));
  // The menu bar (32 points) is left out of the work area at the top.
  EXPECT_EQ(m.work_area, (PhysicalRect{{0, 64}, {3024, 1900}}));

  ScreenDescription side{std::nullopt, {1512, -98, 1920, 1080}, {1512, -98, 1920, 1055}, 1};
  const Monitor s = monitor_of(side, 982);
  EXPECT_EQ(s.position, (PhysicalPosition{1512, 0}));
  EXPECT_EQ(s.work_area, (PhysicalRect{{1512, 25}, {1920, 1055}}));
  EXPECT_FALSE(s.name.has_value());
}

TEST(ScreenSpace, CentresOnTheVisibleFrame) {
  struct Case {
    ScreenDescription screen;
    double first_height;
    LogicalSize inner;
    SizeConstraints constraints;
    LogicalPosition expected;
  };
  const SizeConstraints min_size{{{960, 600}}, {}};
  const Case cases[] = {
      // Menu bar 25 points, Dock 70 points at the bottom.
      {{{}, {0, 0, 1440, 900}, {0, 70, 1440, 805}, 1}, 900, {1200, 820}, min_size, {120, 17.5}},
      // The same at scale 2: centred in device pixels, the same points.
      {{{}, {0, 0, 1440, 900}, {0, 70, 1440, 805}, 2}, 900, {1200, 820}, min_size, {120, 17.5}},
      // The Dock on the left takes 80 points.
      {{{}, {0, 0, 1440, 900}, {80, 0, 1360, 875}, 1}, 900, {1200, 820}, {}, {160, 52.5}},
      // The minimum size is centred, not the smaller inner size.
      {{{}, {0, 0, 1440, 900}, {0, 0, 1440, 875}, 1}, 900, {400, 300}, min_size, {240, 162.5}},
      // A screen above the first one.
      {{{}, {0, 900, 1920, 1080}, {0, 900, 1920, 1055}, 1}, 900, {1200, 820}, {}, {360, -937.5}},
  };
  for (const Case& c : cases) {
    const LogicalPosition p =
        centred_on_visible_frame(c.screen, c.first_height, c.inner, c.constraints);
    EXPECT_DOUBLE_EQ(p.x, c.expected.x);
    EXPECT_DOUBLE_EQ(p.y, c.expected.y);
  }
}

TEST(ScreenSpace, ViewPointsFromTheTopLeftInDevicePixels) {
  struct Case {
    double x, y, height;
    bool flipped;
    double scale;
    std::pair<double, double> expected;
  };
  const Case cases[] = {
      {10, 20, 820, true, 1, {10, 20}},       {10, 20, 820, true, 2, {20, 40}},
      {10, 20, 820, false, 1, {10, 800}},     {10, 20, 820, false, 2, {20, 1600}},
      {0.25, 819.5, 820, false, 2, {0.5, 1}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(view_point_in_device_pixels(c.x, c.y, c.height, c.flipped, c.scale), c.expected);
  }
}

}  // namespace
}  // namespace kq::native
