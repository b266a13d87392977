// Text and screen values between the C++ side and Foundation/AppKit. Objective-C++ only.
#pragma once

#import <AppKit/AppKit.h>

#include <string>
#include <string_view>

#include "native/screen_space.hpp"

namespace kq::native::cocoa {

inline NSString* to_ns(std::string_view text) {
  NSString* s =
      [[NSString alloc] initWithBytes:text.data() length:text.size() encoding:NSUTF8StringEncoding];
  return s != nil ? s : @"";
}

inline std::string from_ns(NSString* text) {
  if (text == nil) return {};
  const char* utf8 = [text UTF8String];
  return utf8 != nullptr ? std::string(utf8) : std::string();
}

inline ScreenRect screen_rect(NSRect r) {
  return {r.origin.x, r.origin.y, r.size.width, r.size.height};
}

// The height of the first screen, whose bottom-left corner is the origin of screen space.
inline double first_screen_height() {
  NSArray<NSScreen*>* screens = [NSScreen screens];
  return screens.count > 0 ? NSHeight(screens[0].frame) : 0;
}

inline ScreenDescription screen_description(NSScreen* screen) {
  ScreenDescription d;
  NSString* name = screen.localizedName;
  if (name != nil) d.name = from_ns(name);
  d.frame = screen_rect(screen.frame);
  d.visible_frame = screen_rect(screen.visibleFrame);
  d.scale = screen.backingScaleFactor;
  return d;
}

}  // namespace kq::native::cocoa
