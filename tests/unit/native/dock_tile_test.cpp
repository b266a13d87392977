#include "native/dock_tile.hpp"

#include <gtest/gtest.h>

namespace kq::native {
namespace {

using Phase = ProgressState::Phase;
using Kind = TileProgress::Kind;

TEST(DockTile, ProgressStatesBecomeTheTilesBar) {
  struct Case {
    ProgressState state;
    TileProgress shown;
  };
  const Case cases[] = {
      {{std::nullopt, std::nullopt}, {Kind::Hidden, 0}},  // nothing given: no bar
      {{std::nullopt, 40}, {Kind::Bar, 0.4}},             // a progress alone is a normal bar
      {{Phase::Off, 40}, {Kind::Hidden, 0}},              // "none" wins over the progress
      {{Phase::Normal, std::nullopt}, {Kind::Bar, 0}},    // a bar not yet started
      {{Phase::Normal, 100}, {Kind::Bar, 1}},
      {{Phase::Normal, 250}, {Kind::Bar, 1}},  // beyond 100 percent: full
      {{Phase::Indeterminate, 70}, {Kind::Indeterminate, 0}},
      {{Phase::Paused, 25}, {Kind::Bar, 0.25}},
      {{Phase::Error, 3}, {Kind::Bar, 0.03}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.state.status ? static_cast<int>(*c.state.status) : -1)
                                    << " " << c.state.progress.value_or(999));
    const TileProgress shown = tile_progress(c.state);
    EXPECT_EQ(shown.kind, c.shown.kind);
    EXPECT_DOUBLE_EQ(shown.fraction, c.shown.fraction);
  }
}

TEST(DockTile, BadgesFromCountsAndLabels) {
  const std::pair<std::optional<std::int64_t>, std::optional<std::string>> counts[] = {
      {std::nullopt, std::nullopt}, {0, std::nullopt}, {7, "7"},
      {12345678901, "12345678901"}, {-3, "-3"},
  };
  for (const auto& [count, badge] : counts)
    EXPECT_EQ(badge_for_count(count), badge) << count.value_or(-999);

  EXPECT_EQ(badge_for_label(std::nullopt), std::nullopt);
  EXPECT_EQ(badge_for_label(""), std::nullopt);
  EXPECT_EQ(badge_for_label("new"), "new");
}

}  // namespace
}  // namespace kq::native
