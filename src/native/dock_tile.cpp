/*
 * Reduces optional progress and badge arguments to what the tile shows; with none given, the bar
 * is hidden and there is no badge.
 */
#include "native/dock_tile.hpp"

#include <algorithm>

namespace kq::native {

TileProgress tile_progress(const ProgressState& state) {
  using Phase = ProgressState::Phase;
  // A given status wins; without one, even a progress of 0 counts as Normal.
  const Phase status = state.status.value_or(state.progress ? Phase::Normal : Phase::Off);
  switch (status) {
    case Phase::Off:
      return {};
    case Phase::Indeterminate:
      return {TileProgress::Kind::Indeterminate, 0};
    case Phase::Normal:
    case Phase::Paused:
    case Phase::Error:
      break;
  }
  // Capped before the division: 250 becomes 100, so the fraction is 1.
  const std::uint64_t percent = std::min<std::uint64_t>(state.progress.value_or(0), 100);
  return {TileProgress::Kind::Bar, static_cast<double>(percent) / 100.0};
}

std::optional<std::string> badge_for_count(std::optional<std::int64_t> count) {
  if (!count || *count == 0) return std::nullopt;
  return std::to_string(*count);
}

std::optional<std::string> badge_for_label(std::optional<std::string> label) {
  if (!label || label->empty()) return std::nullopt;
  return label;
}

}  // namespace kq::native
