#include "native/dock_tile.hpp"

#include <algorithm>

namespace kq::native {

TileProgress tile_progress(const ProgressState& state) {
  using Status = ProgressState::Status;
  const Status status = state.status.value_or(state.progress ? Status::Normal : Status::None);
  switch (status) {
    case Status::None:
      return {};
    case Status::Indeterminate:
      return {TileProgress::Kind::Indeterminate, 0};
    case Status::Normal:
    case Status::Paused:
    case Status::Error:
      break;
  }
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
