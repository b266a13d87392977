// The application's Dock tile: the badge and the progress bar that windows ask for.
#include "native/cocoa/cocoa_platform.hpp"
#include "native/cocoa/cocoa_text.hpp"

namespace kq::native::cocoa {

void CocoaPlatform::set_dock_badge(const std::optional<std::string>& badge) {
  [NSApplication sharedApplication].dockTile.badgeLabel = badge ? to_ns(*badge) : nil;
}

// The tile shows its content view instead of the icon: the icon, with the bar along its foot.
// The Dock draws the view when told to (display), so an indeterminate bar stands still.
void CocoaPlatform::set_dock_progress(const TileProgress& progress) {
  NSApplication* app = [NSApplication sharedApplication];
  NSDockTile* tile = app.dockTile;
  if (progress.kind == TileProgress::Kind::Hidden) {
    dock_progress_ = nil;
    tile.contentView = nil;
    [tile display];
    return;
  }
  if (dock_progress_ == nil) {
    const NSSize size = tile.size;
    NSImageView* icon =
        [[NSImageView alloc] initWithFrame:NSMakeRect(0, 0, size.width, size.height)];
    icon.image = app.applicationIconImage;
    icon.imageScaling = NSImageScaleProportionallyUpOrDown;
    dock_progress_ = [[NSProgressIndicator alloc]
        initWithFrame:NSMakeRect(size.width * 0.1, size.height * 0.05, size.width * 0.8,
                                 size.height * 0.15)];
    dock_progress_.style = NSProgressIndicatorStyleBar;
    dock_progress_.minValue = 0;
    dock_progress_.maxValue = 1;
    [icon addSubview:dock_progress_];
    tile.contentView = icon;
  }
  dock_progress_.indeterminate = progress.kind == TileProgress::Kind::Indeterminate;
  dock_progress_.doubleValue = progress.fraction;
  [tile display];
}

}  // namespace kq::native::cocoa
