// What a window asks of the application's tile in the desktop's task switcher (the Dock): a badge
// and a progress bar, turned from the commands' arguments into what the tile shows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kq::native {

// A progress bar state as a page gives it; each part may be absent.
struct ProgressState {
  enum class Phase { Off, Normal, Indeterminate, Paused, Error };  // "none" is Off
  std::optional<Phase> status;
  std::optional<std::uint64_t> progress;  // percent
};

// What the tile shows for a progress state.
struct TileProgress {
  enum class Kind { Hidden, Bar, Indeterminate };
  Kind kind = Kind::Hidden;
  double fraction = 0;  // of the bar, 0 to 1
  friend bool operator==(const TileProgress&, const TileProgress&) = default;
};

// The bar for a state: no status means a normal bar when a progress is given and none without
// one; "none" hides it; a progress beyond 100 percent fills the bar. Paused and failed work keep
// their bar where it stands.
TileProgress tile_progress(const ProgressState& state);

// The badge text for a count: none for no count or zero, otherwise the count in decimal.
std::optional<std::string> badge_for_count(std::optional<std::int64_t> count);

// The badge text for a label: none for no label or an empty one.
std::optional<std::string> badge_for_label(std::optional<std::string> label);

}  // namespace kq::native
