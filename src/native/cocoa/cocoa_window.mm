// Windows on AppKit: size, place and state, and the events they report.
#include "native/cocoa/cocoa_window.hpp"

#import <CoreGraphics/CoreGraphics.h>

#include <cmath>
#include <utility>

#include "native/cocoa/cocoa_platform.hpp"
#include "native/cocoa/cocoa_text.hpp"
#include "native/cocoa/cocoa_webview.hpp"
#include "native/main_thread.hpp"
#include "native/window_teardown.hpp"

using kq::native::cocoa::CocoaWindow;

namespace {

NSString* const kAppearanceKey = @"effectiveAppearance";

}  // namespace

// A window that can take the keyboard and be the main window whether or not it has a title bar:
// AppKit's borderless windows refuse both. Close Window, Minimize, Zoom and Enter Full Screen go
// through its owner, whatever buttons the window shows: AppKit's own actions only beep in a
// window without the button, and a full-screen toggle waits for the one under way.
@interface KQWindow : NSWindow
@property(nonatomic, assign) CocoaWindow* owner;
- (void)toggleFullScreenNow;
@end

@implementation KQWindow
- (BOOL)canBecomeKeyWindow {
  return YES;
}
- (BOOL)canBecomeMainWindow {
  return YES;
}

- (void)performClose:(id)sender {
  if (self.owner == nullptr) return [super performClose:sender];
  if (!self.owner->is_closable()) return NSBeep();
  self.owner->close();
}

- (void)performMiniaturize:(id)sender {
  if (self.owner == nullptr) return [super performMiniaturize:sender];
  if (!self.owner->is_minimizable()) return NSBeep();
  self.owner->minimize();
}

- (void)performZoom:(id)sender {
  if (self.owner == nullptr) return [super performZoom:sender];
  if (!self.owner->is_maximizable()) return NSBeep();
  self.owner->toggle_maximize();
}

- (void)toggleFullScreen:(id)sender {
  if (self.owner == nullptr) return [super toggleFullScreen:sender];
  self.owner->toggle_fullscreen();
}

- (void)toggleFullScreenNow {
  [super toggleFullScreen:nil];
}

- (BOOL)validateMenuItem:(NSMenuItem*)menuItem {
  const SEL action = menuItem.action;
  if (self.owner != nullptr) {
    if (action == @selector(performClose:)) return self.owner->is_closable();
    if (action == @selector(performMiniaturize:)) return self.owner->is_minimizable();
    if (action == @selector(performZoom:)) return self.owner->is_maximizable();
    if (action == @selector(toggleFullScreen:)) return YES;
  }
  return [super validateMenuItem:menuItem];
}
@end

// The window's delegate, and the observer of its effective appearance.
@interface KQWindowObserver : NSObject <NSWindowDelegate>
@property(nonatomic, assign) CocoaWindow* owner;
@end

@implementation KQWindowObserver

// The close button and Close Window ask; the close flow decides.
- (BOOL)windowShouldClose:(NSWindow*)sender {
  (void)sender;
  if (self.owner != nullptr) self.owner->close();
  return NO;
}

- (void)windowDidResize:(NSNotification*)notification {
  (void)notification;
  if (self.owner != nullptr) self.owner->did_resize();
}

- (void)windowDidMove:(NSNotification*)notification {
  (void)notification;
  if (self.owner != nullptr) self.owner->did_move();
}

- (void)windowDidBecomeKey:(NSNotification*)notification {
  (void)notification;
  if (self.owner != nullptr) self.owner->did_change_key(true);
}

- (void)windowDidResignKey:(NSNotification*)notification {
  (void)notification;
  if (self.owner != nullptr) self.owner->did_change_key(false);
}

- (void)windowDidMiniaturize:(NSNotification*)notification {
  (void)notification;
  if (self.owner != nullptr) self.owner->did_apply(kq::native::StateNotice::Minimized);
}

- (void)windowDidDeminiaturize:(NSNotification*)notification {
  (void)notification;
  if (self.owner != nullptr) self.owner->did_apply(kq::native::StateNotice::Unminimized);
}

- (void)windowDidEnterFullScreen:(NSNotification*)notification {
  (void)notification;
  if (self.owner != nullptr) self.owner->did_apply(kq::native::StateNotice::EnteredFullScreen);
}

- (void)windowDidFailToEnterFullScreen:(NSWindow*)window {
  (void)window;
  if (self.owner != nullptr) self.owner->did_apply(kq::native::StateNotice::EnteredFullScreen);
}

- (void)windowDidExitFullScreen:(NSNotification*)notification {
  (void)notification;
  if (self.owner != nullptr) self.owner->did_apply(kq::native::StateNotice::ExitedFullScreen);
}

- (void)windowDidFailToExitFullScreen:(NSWindow*)window {
  (void)window;
  if (self.owner != nullptr) self.owner->did_apply(kq::native::StateNotice::ExitedFullScreen);
}

- (void)windowDidChangeBackingProperties:(NSNotification*)notification {
  (void)notification;
  if (self.owner != nullptr) self.owner->did_change_backing();
}

- (void)observeValueForKeyPath:(NSString*)keyPath
                      ofObject:(id)object
                        change:(NSDictionary<NSKeyValueChangeKey, id>*)change
                       context:(void*)context {
  (void)object;
  (void)change;
  (void)context;
  if ([keyPath isEqualToString:kAppearanceKey] && self.owner != nullptr)
    self.owner->did_change_appearance();
}

@end

namespace kq::native::cocoa {

CocoaWindow::CocoaWindow(CocoaPlatform& platform, const WindowDescription& desc,
                         WindowEvents events)
    : platform_(platform),
      desc_(desc),
      events_(std::move(events)),
      changes_({.start_timer =
                    [this](std::chrono::milliseconds delay) {
                      std::weak_ptr<CocoaWindow> weak = weak_from_this();
                      changes_timer_ = [NSTimer
                          timerWithTimeInterval:static_cast<NSTimeInterval>(delay.count()) / 1000
                                        repeats:NO
                                          block:^(NSTimer* timer) {
                                            (void)timer;
                                            if (auto window = weak.lock()) {
                                              window->changes_timer_ = nil;
                                              window->changes_.timer_fired();
                                            }
                                          }];
                      [[NSRunLoop mainRunLoop] addTimer:changes_timer_
                                                forMode:NSRunLoopCommonModes];
                    },
                .cancel_timer =
                    [this] {
                      [changes_timer_ invalidate];
                      changes_timer_ = nil;
                    }}) {
  const NSRect content = NSMakeRect(0, 0, desc_.inner_size.width, desc_.inner_size.height);
  KQWindow* window = [[KQWindow alloc] initWithContentRect:content
                                                 styleMask:style_mask()
                                                   backing:NSBackingStoreBuffered
                                                     defer:NO];
  window.owner = this;
  window_ = window;
  // This object decides when the window goes; AppKit must not release it on close.
  window_.releasedWhenClosed = NO;
  window_.title = to_ns(desc_.title);
  window_.titlebarSeparatorStyle = NSTitlebarSeparatorStyleNone;
  window_.tabbingMode = NSWindowTabbingModeDisallowed;
  // Full screen for every window, as on Linux: AppKit offers it by itself only to resizable ones.
  window_.collectionBehavior =
      window_.collectionBehavior | NSWindowCollectionBehaviorFullScreenPrimary;
  if (desc_.min_size)
    window_.contentMinSize = NSMakeSize(desc_.min_size->width, desc_.min_size->height);
  if (desc_.max_size)
    window_.contentMaxSize = NSMakeSize(desc_.max_size->width, desc_.max_size->height);
  if (desc_.always_on_top) window_.level = NSFloatingWindowLevel;
  [window_ standardWindowButton:NSWindowZoomButton].enabled = desc_.maximizable;

  observer_ = [[KQWindowObserver alloc] init];
  observer_.owner = this;
  window_.delegate = observer_;
  [window_ addObserver:observer_
            forKeyPath:kAppearanceKey
               options:NSKeyValueObservingOptionNew
               context:nullptr];
  dark_ = is_dark();
  last_scale_ = window_.backingScaleFactor;

  // A drag of the window starts from the press that is still held (start_dragging).
  __weak NSWindow* own_window = window_;
  mouse_monitor_ = [NSEvent
      addLocalMonitorForEventsMatchingMask:NSEventMaskLeftMouseDown | NSEventMaskLeftMouseUp
                                   handler:^NSEvent*(NSEvent* event) {
                                     if (event.window == own_window)
                                       last_mouse_down_ =
                                           event.type == NSEventTypeLeftMouseDown ? event : nil;
                                     return event;
                                   }];
}

void CocoaWindow::release_pointer_and_attention() {
  if (mouse_monitor_ != nil) [NSEvent removeMonitor:mouse_monitor_];
  mouse_monitor_ = nil;
  last_mouse_down_ = nil;
  set_cursor_visible(true);
  set_cursor_grab(false);
  request_user_attention(std::nullopt);
}

CocoaWindow::~CocoaWindow() {
  if (!destroyed_) go(false);
}

void CocoaWindow::go(bool report) {
  destroyed_ = true;
  tear_down_window(platform_, {.let_go_of_input = [this] { release_pointer_and_attention(); },
                               .detach =
                                   [this] {
                                     // What waits for a change of state runs now.
                                     changes_.window_gone();
                                     static_cast<KQWindow*>(window_).owner = nullptr;
                                     observer_.owner = nullptr;
                                     window_.delegate = nil;
                                     [window_ removeObserver:observer_ forKeyPath:kAppearanceKey];
                                     platform_.forget_window(this);
                                     // The page's dialogs are answered (cancelled) first.
                                     if (webview_) webview_->detach();
                                   },
                               .hide =
                                   [this] {
                                     while (NSWindow* sheet = window_.attachedSheet)
                                       [window_ endSheet:sheet returnCode:NSModalResponseAbort];
                                     [window_ orderOut:nil];
                                     [window_ close];
                                   },
                               .report_destroyed = report ? events_.on_destroyed : nullptr,
                               // The window, its web view and the web view's owner live until
                               // this runs: their delegates' methods may be on the stack.
                               .release =
                                   [window = window_, observer = observer_, webview = webview_] {
                                     (void)window;
                                     (void)observer;
                                     (void)webview;
                                   }});
}

// A window without decorations keeps the abilities its configuration gives it (AppKit reads them
// from the mask: a borderless window without them cannot be minimized or closed).
NSWindowStyleMask CocoaWindow::style_mask() const {
  NSWindowStyleMask mask =
      desc_.decorations ? NSWindowStyleMaskTitled : NSWindowStyleMaskBorderless;
  if (desc_.closable) mask |= NSWindowStyleMaskClosable;
  if (desc_.minimizable) mask |= NSWindowStyleMaskMiniaturizable;
  if (desc_.resizable) mask |= NSWindowStyleMaskResizable;
  return mask;
}

void CocoaWindow::apply_style() {
  if (destroyed_) return;
  // Full screen is a state of the window kept in its style: it stays.
  const NSWindowStyleMask full = window_.styleMask & NSWindowStyleMaskFullScreen;
  window_.styleMask = style_mask() | full;
  [window_ standardWindowButton:NSWindowZoomButton].enabled = desc_.maximizable;
}

std::shared_ptr<Webview> CocoaWindow::create_webview(WebviewDescription desc) {
  KQ_MAIN_THREAD_ONLY();
  webview_ = std::make_shared<CocoaWebview>(platform_, *this, std::move(desc));
  window_.contentView = webview_->build();
  return webview_;
}

void CocoaWindow::show() {
  KQ_MAIN_THREAD_ONLY();
  if (destroyed_) return;
  [window_ setContentSize:NSMakeSize(desc_.inner_size.width, desc_.inner_size.height)];
  const double height = first_screen_height();
  LogicalPosition top_left;
  if (desc_.position) {
    top_left = *desc_.position;
  } else if (NSScreen* screen = [NSScreen mainScreen]) {
    top_left = centred_on_visible_frame(screen_description(screen), height, desc_.inner_size,
                                        {desc_.min_size, desc_.max_size});
  }
  const LogicalPosition corner = screen_origin_of(top_left, 0, height);
  [window_ setFrameTopLeftPoint:NSMakePoint(corner.x, corner.y)];
  if (desc_.maximized && ![window_ isZoomed]) [window_ zoom:nil];
  last_inner_ = inner_size();
  last_outer_ = outer_position();
  fullscreen_when_shown_ = desc_.fullscreen;
  if (!desc_.visible) return;
  if (desc_.focus) {
    // Active first: a window ordered front by an inactive application may stay behind.
    activate_application();
    [window_ makeKeyAndOrderFront:nil];
    if (webview_ && webview_->view() != nil) [window_ makeFirstResponder:webview_->view()];
  } else {
    [window_ orderFront:nil];
  }
  enter_fullscreen_if_asked();
}

// AppKit takes a window into full screen only once it is on screen: a hidden window's request
// waits until it is shown.
void CocoaWindow::enter_fullscreen_if_asked() {
  request_state([this] {
    if (!fullscreen_when_shown_ || ![window_ isVisible]) return StateNotice::None;
    fullscreen_when_shown_ = false;
    if (is_fullscreen()) return StateNotice::None;
    toggle_fullscreen_now();
    return StateNotice::EnteredFullScreen;
  });
}

void CocoaWindow::toggle_fullscreen_now() {
  [static_cast<KQWindow*>(window_) toggleFullScreenNow];
}

// Minimizing, unminimizing and full screen are animated: AppKit reports the new state only once
// the animation is over, and a query before reads the old one.
void CocoaWindow::request_state(StateChanges::Change change) {
  if (!destroyed_) changes_.request(std::move(change));
}

void CocoaWindow::did_apply(StateNotice notice) {
  changes_.noticed(notice);
}

void CocoaWindow::when_state_applied(std::function<void()> done) {
  KQ_MAIN_THREAD_ONLY();
  changes_.when_applied(std::move(done));
}

void CocoaWindow::did_resize() {
  const PhysicalSize inner = inner_size();
  if (inner == last_inner_ || inner.width == 0) return;
  last_inner_ = inner;
  if (events_.on_resized) events_.on_resized(inner);
}

void CocoaWindow::did_move() {
  const PhysicalPosition outer = outer_position();
  if (last_outer_ == outer) return;
  last_outer_ = outer;
  if (events_.on_moved) events_.on_moved(outer);
}

void CocoaWindow::did_change_key(bool key) {
  if (key) platform_.window_became_key(this);
  if (events_.on_focus_changed) events_.on_focus_changed(key);
}

void CocoaWindow::did_change_backing() {
  const double scale = scale_factor();
  if (scale == last_scale_) return;
  last_scale_ = scale;
  last_inner_ = inner_size();
  if (events_.on_scale_changed) events_.on_scale_changed(scale, last_inner_);
}

void CocoaWindow::did_change_appearance() {
  const bool dark = is_dark();
  if (dark == std::exchange(dark_, dark)) return;
  if (events_.on_theme_changed) events_.on_theme_changed(dark);
}

void CocoaWindow::close() {
  KQ_MAIN_THREAD_ONLY();
  if (destroyed_) return;
  auto keep = shared_from_this();
  if (events_.on_close_requested && !events_.on_close_requested()) return;
  destroy();
}

void CocoaWindow::destroy() {
  KQ_MAIN_THREAD_ONLY();
  if (destroyed_) return;
  auto keep = shared_from_this();  // the destroyed handler may drop the last owner
  go(true);
}

std::string CocoaWindow::title() const {
  KQ_MAIN_THREAD_ONLY();
  return from_ns(window_.title);
}

void CocoaWindow::set_title(const std::string& title) {
  KQ_MAIN_THREAD_ONLY();
  if (!destroyed_) window_.title = to_ns(title);
}

double CocoaWindow::scale_factor() const {
  KQ_MAIN_THREAD_ONLY();
  return destroyed_ ? 1.0 : window_.backingScaleFactor;
}

PhysicalSize CocoaWindow::inner_size() const {
  KQ_MAIN_THREAD_ONLY();
  if (destroyed_) return {};
  const NSRect content = [window_ contentRectForFrameRect:window_.frame];
  return to_physical(LogicalSize{NSWidth(content), NSHeight(content)}, scale_factor());
}

PhysicalSize CocoaWindow::outer_size() const {
  KQ_MAIN_THREAD_ONLY();
  if (destroyed_) return {};
  const NSRect frame = window_.frame;
  return to_physical(LogicalSize{NSWidth(frame), NSHeight(frame)}, scale_factor());
}

PhysicalPosition CocoaWindow::outer_position() const {
  KQ_MAIN_THREAD_ONLY();
  if (destroyed_) return {};
  return to_physical(top_left_of(screen_rect(window_.frame), first_screen_height()),
                     scale_factor());
}

PhysicalPosition CocoaWindow::inner_position() const {
  KQ_MAIN_THREAD_ONLY();
  if (destroyed_) return {};
  const NSRect content = [window_ contentRectForFrameRect:window_.frame];
  return to_physical(top_left_of(screen_rect(content), first_screen_height()), scale_factor());
}

std::optional<Monitor> CocoaWindow::current_monitor() const {
  KQ_MAIN_THREAD_ONLY();
  if (destroyed_) return std::nullopt;
  NSScreen* screen = window_.screen;
  if (screen == nil) return platform_.primary_monitor();
  return monitor_of(screen_description(screen), first_screen_height());
}

bool CocoaWindow::is_focused() const {
  KQ_MAIN_THREAD_ONLY();
  return !destroyed_ && [window_ isKeyWindow];
}
bool CocoaWindow::is_maximized() const {
  KQ_MAIN_THREAD_ONLY();
  return !destroyed_ && [window_ isZoomed];
}
bool CocoaWindow::is_minimized() const {
  KQ_MAIN_THREAD_ONLY();
  return !destroyed_ && [window_ isMiniaturized];
}
bool CocoaWindow::is_fullscreen() const {
  KQ_MAIN_THREAD_ONLY();
  return !destroyed_ && (window_.styleMask & NSWindowStyleMaskFullScreen) != 0;
}
// A minimized window is visible, as on Linux; AppKit counts only windows on screen.
bool CocoaWindow::is_visible() const {
  KQ_MAIN_THREAD_ONLY();
  return !destroyed_ && ([window_ isVisible] || [window_ isMiniaturized]);
}
bool CocoaWindow::is_resizable() const {
  KQ_MAIN_THREAD_ONLY();
  return !destroyed_ && (window_.styleMask & NSWindowStyleMaskResizable) != 0;
}
bool CocoaWindow::is_decorated() const {
  KQ_MAIN_THREAD_ONLY();
  return !destroyed_ && (window_.styleMask & NSWindowStyleMaskTitled) != 0;
}
bool CocoaWindow::is_closable() const {
  KQ_MAIN_THREAD_ONLY();
  return !destroyed_ && (window_.styleMask & NSWindowStyleMaskClosable) != 0;
}

bool CocoaWindow::is_dark() const {
  KQ_MAIN_THREAD_ONLY();
  NSAppearance* appearance = destroyed_ ? [NSApplication sharedApplication].effectiveAppearance
                                        : window_.effectiveAppearance;
  NSAppearanceName best = [appearance
      bestMatchFromAppearancesWithNames:@[ NSAppearanceNameAqua, NSAppearanceNameDarkAqua ]];
  return [best isEqualToString:NSAppearanceNameDarkAqua];
}

void CocoaWindow::set_resizable(bool resizable) {
  KQ_MAIN_THREAD_ONLY();
  desc_.resizable = resizable;
  apply_style();
}

void CocoaWindow::set_decorated(bool decorated) {
  KQ_MAIN_THREAD_ONLY();
  desc_.decorations = decorated;
  apply_style();
}

void CocoaWindow::set_closable(bool closable) {
  KQ_MAIN_THREAD_ONLY();
  desc_.closable = closable;
  apply_style();
}

void CocoaWindow::set_inner_size(LogicalSize size) {
  KQ_MAIN_THREAD_ONLY();
  if (destroyed_) return;
  // AppKit keeps the top edge where it is when the window is placed by its top-left corner.
  const NSRect frame = window_.frame;
  [window_ setContentSize:NSMakeSize(size.width, size.height)];
  [window_ setFrameTopLeftPoint:NSMakePoint(NSMinX(frame), NSMaxY(frame))];
}

void CocoaWindow::set_min_inner_size(std::optional<LogicalSize> size) {
  KQ_MAIN_THREAD_ONLY();
  desc_.min_size = size;
  if (!destroyed_)
    window_.contentMinSize = size ? NSMakeSize(size->width, size->height) : NSMakeSize(0, 0);
}

void CocoaWindow::set_outer_position(LogicalPosition position) {
  KQ_MAIN_THREAD_ONLY();
  if (destroyed_) return;
  const LogicalPosition corner = screen_origin_of(position, 0, first_screen_height());
  [window_ setFrameTopLeftPoint:NSMakePoint(corner.x, corner.y)];
}

// Zooming is not awaited: AppKit's frame animation ends before zoom: returns. It waits for the
// changes asked before it all the same.
void CocoaWindow::maximize() {
  KQ_MAIN_THREAD_ONLY();
  request_state([this] {
    if (![window_ isZoomed]) [window_ zoom:nil];
    return StateNotice::None;
  });
}

void CocoaWindow::unmaximize() {
  KQ_MAIN_THREAD_ONLY();
  request_state([this] {
    if ([window_ isZoomed]) [window_ zoom:nil];
    return StateNotice::None;
  });
}

void CocoaWindow::toggle_maximize() {
  KQ_MAIN_THREAD_ONLY();
  request_state([this] {
    [window_ zoom:nil];
    return StateNotice::None;
  });
}

void CocoaWindow::minimize() {
  KQ_MAIN_THREAD_ONLY();
  request_state([this] {
    if ([window_ isMiniaturized]) return StateNotice::None;
    [window_ miniaturize:nil];
    return StateNotice::Minimized;
  });
}

void CocoaWindow::unminimize() {
  KQ_MAIN_THREAD_ONLY();
  request_state([this] {
    if (![window_ isMiniaturized]) return StateNotice::None;
    [window_ deminiaturize:nil];
    return StateNotice::Unminimized;
  });
}

void CocoaWindow::set_fullscreen(bool fullscreen) {
  KQ_MAIN_THREAD_ONLY();
  request_state([this, fullscreen] {
    if (![window_ isVisible]) {
      fullscreen_when_shown_ = fullscreen;
      return StateNotice::None;
    }
    if (fullscreen == is_fullscreen()) return StateNotice::None;
    toggle_fullscreen_now();
    return fullscreen ? StateNotice::EnteredFullScreen : StateNotice::ExitedFullScreen;
  });
}

// From the state the changes before it left.
void CocoaWindow::toggle_fullscreen() {
  KQ_MAIN_THREAD_ONLY();
  request_state([this] {
    if (![window_ isVisible]) {
      fullscreen_when_shown_ = !fullscreen_when_shown_;
      return StateNotice::None;
    }
    const bool entering = !is_fullscreen();
    toggle_fullscreen_now();
    return entering ? StateNotice::EnteredFullScreen : StateNotice::ExitedFullScreen;
  });
}

void CocoaWindow::hide() {
  KQ_MAIN_THREAD_ONLY();
  if (!destroyed_) [window_ orderOut:nil];
}

void CocoaWindow::present() {
  KQ_MAIN_THREAD_ONLY();
  request_state([this] {
    activate_application();
    const bool minimized = [window_ isMiniaturized];
    if (minimized) [window_ deminiaturize:nil];
    [window_ makeKeyAndOrderFront:nil];
    return minimized ? StateNotice::Unminimized : StateNotice::None;
  });
  enter_fullscreen_if_asked();
}

// --- What AppKit can do and GTK cannot --------------------------------------------------------

bool CocoaWindow::set_always_on_top(bool on_top) {
  KQ_MAIN_THREAD_ONLY();
  desc_.always_on_top = on_top;
  if (!destroyed_) window_.level = on_top ? NSFloatingWindowLevel : NSNormalWindowLevel;
  return true;
}

bool CocoaWindow::set_visible_on_all_workspaces(bool all) {
  KQ_MAIN_THREAD_ONLY();
  if (destroyed_) return true;
  NSWindowCollectionBehavior behavior = window_.collectionBehavior;
  if (all) {
    behavior |= NSWindowCollectionBehaviorCanJoinAllSpaces;
  } else {
    behavior &= ~NSWindowCollectionBehaviorCanJoinAllSpaces;
  }
  window_.collectionBehavior = behavior;
  return true;
}

bool CocoaWindow::set_content_protected(bool protect) {
  KQ_MAIN_THREAD_ONLY();
  if (!destroyed_) window_.sharingType = protect ? NSWindowSharingNone : NSWindowSharingReadOnly;
  return true;
}

// The pointer is the application's: hide and unhide are counted, so each window changes the
// count once at most.
bool CocoaWindow::set_cursor_visible(bool visible) {
  KQ_MAIN_THREAD_ONLY();
  if (visible == !cursor_hidden_) return true;
  cursor_hidden_ = !visible;
  if (visible) {
    [NSCursor unhide];
  } else {
    [NSCursor hide];
  }
  return true;
}

bool CocoaWindow::set_cursor_grab(bool grab) {
  KQ_MAIN_THREAD_ONLY();
  if (grab == cursor_held_) return true;
  cursor_held_ = grab;
  CGAssociateMouseAndMouseCursorPosition(grab ? 0 : 1);
  return true;
}

bool CocoaWindow::set_maximizable(bool maximizable) {
  KQ_MAIN_THREAD_ONLY();
  desc_.maximizable = maximizable;
  apply_style();
  return true;
}

bool CocoaWindow::set_minimizable(bool minimizable) {
  KQ_MAIN_THREAD_ONLY();
  desc_.minimizable = minimizable;
  apply_style();
  return true;
}

// Without a press still held in this window there is nothing to drag with: nothing happens.
bool CocoaWindow::start_dragging() {
  KQ_MAIN_THREAD_ONLY();
  if (destroyed_ || last_mouse_down_ == nil || ([NSEvent pressedMouseButtons] & 1) == 0)
    return true;
  [window_ performWindowDragWithEvent:last_mouse_down_];
  return true;
}

bool CocoaWindow::request_user_attention(std::optional<Attention> attention) {
  KQ_MAIN_THREAD_ONLY();
  NSApplication* app = [NSApplication sharedApplication];
  if (attention_request_) [app cancelUserAttentionRequest:*std::exchange(attention_request_, {})];
  if (attention) {
    attention_request_ =
        [app requestUserAttention:*attention == Attention::Critical ? NSCriticalRequest
                                                                    : NSInformationalRequest];
  }
  return true;
}

bool CocoaWindow::set_badge(const std::optional<std::string>& badge) {
  KQ_MAIN_THREAD_ONLY();
  platform_.set_dock_badge(badge);
  return true;
}

bool CocoaWindow::set_progress(const TileProgress& progress) {
  KQ_MAIN_THREAD_ONLY();
  platform_.set_dock_progress(progress);
  return true;
}

}  // namespace kq::native::cocoa
