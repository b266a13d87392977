#include "native/geometry.hpp"

#include <gtest/gtest.h>

namespace kq::native {
namespace {

TEST(Geometry, CentresOnTheWorkArea) {
  struct Case {
    PhysicalRect work_area;
    double scale;
    LogicalSize inner;
    SizeConstraints constraints;
    LogicalPosition expected;
  };
  const Case cases[] = {
      // 1600x1000 screen without panels.
      {{{0, 0}, {1600, 1000}}, 1, {1200, 820}, {{{960, 600}}, {}}, {200, 90}},
      // A top panel of 32 pixels.
      {{{0, 32}, {1600, 968}}, 1, {1200, 820}, {}, {200, 106}},
      // Retina-like factor 2: physical work area, logical result.
      {{{0, 50}, {3024, 1864}}, 2, {1200, 820}, {}, {156, 81}},
      // A second monitor to the right.
      {{{1920, 0}, {1920, 1080}}, 1, {1200, 820}, {}, {2280, 130}},
      // The minimum size wins over a smaller inner size.
      {{{0, 0}, {1600, 1000}}, 1, {500, 400}, {{{960, 600}}, {}}, {320, 200}},
      // A window larger than the work area starts above and left of it.
      {{{0, 0}, {1000, 700}}, 1, {1200, 820}, {}, {-100, -60}},
  };
  for (const Case& c : cases) {
    Monitor m;
    m.work_area = c.work_area;
    m.scale_factor = c.scale;
    const LogicalPosition p = centered_position(m, c.inner, c.constraints);
    EXPECT_DOUBLE_EQ(p.x, c.expected.x);
    EXPECT_DOUBLE_EQ(p.y, c.expected.y);
  }
}

TEST(Geometry, ClampsToConstraints) {
  const SizeConstraints c{{{960, 600}}, {{1400, 900}}};
  EXPECT_EQ(clamp_size({100, 2000}, c), (LogicalSize{960, 900}));
  EXPECT_EQ(clamp_size({1200, 820}, c), (LogicalSize{1200, 820}));
  EXPECT_EQ(clamp_size({1200, 820}, {}), (LogicalSize{1200, 820}));
}

}  // namespace
}  // namespace kq::native
