// The application: launch, the run loop, posting to the main thread, and screens.
#include "native/cocoa/cocoa_platform.hpp"

#include <filesystem>
#include <utility>

#include "base/failure.hpp"
#include "native/cocoa/cocoa_text.hpp"
#include "native/cocoa/cocoa_window.hpp"
#include "native/main_thread.hpp"
#include "native/private_folder.hpp"

using kq::native::cocoa::CocoaPlatform;

// The application's delegate: launch, Dock reopen and termination.
@interface KQApplicationDelegate : NSObject <NSApplicationDelegate>
@property(nonatomic, assign) CocoaPlatform* platform;
@end

@implementation KQApplicationDelegate

// AppKit has installed its handlers of the system's Apple events; the quit event's is replaced
// here, where Apple's scripting guide has an application install its own.
- (void)applicationWillFinishLaunching:(NSNotification*)notification {
  (void)notification;
  [[NSAppleEventManager sharedAppleEventManager] setEventHandler:self
                                                     andSelector:@selector(handleQuitEvent:
                                                                            withReplyEvent:)
                                                   forEventClass:kCoreEventClass
                                                      andEventID:kAEQuitApplication];
}

- (void)applicationDidFinishLaunching:(NSNotification*)notification {
  (void)notification;
  if (self.platform != nullptr) self.platform->did_finish_launching();
}

// A click on the Dock icon: with a window on screen, the system's own handling; with none (each
// minimized or hidden), the window last in front comes back, as a second launch brings it back
// on Linux. No window is ever made for it.
- (BOOL)applicationShouldHandleReopen:(NSApplication*)sender hasVisibleWindows:(BOOL)flag {
  (void)sender;
  if (!flag && self.platform != nullptr) self.platform->reopen();
  return flag;
}

// The terminate action (the Quit item, Cmd+Q): the run loop ends instead, so that `run` returns
// and the application cleans up before the process ends with status 0. The system's quit event
// does not come here (handleQuitEvent:withReplyEvent:).
- (NSApplicationTerminateReply)applicationShouldTerminate:(NSApplication*)sender {
  (void)sender;
  if (self.platform == nullptr) return NSTerminateNow;
  self.platform->terminate_requested();
  return NSTerminateCancel;
}

// The system's quit event: the Dock's Quit, log out, restart, shut down, a script's "quit".
- (void)handleQuitEvent:(NSAppleEventDescriptor*)event
         withReplyEvent:(NSAppleEventDescriptor*)reply {
  (void)event;
  (void)reply;
  if (self.platform != nullptr) self.platform->quit_event_received();
}

// Windows are not restored by the system: nothing is saved for it, securely or not.
- (BOOL)applicationSupportsSecureRestorableState:(NSApplication*)app {
  (void)app;
  return YES;
}

// The last window closing does not end the application by itself: the application decides.
- (BOOL)applicationShouldTerminateAfterLastWindowClosed:(NSApplication*)sender {
  (void)sender;
  return NO;
}

@end

// Runs work posted from any thread on the main thread, in every run-loop mode (menus tracking
// and window resizing included).
@interface KQMainThreadDrain : NSObject
@property(nonatomic, assign) CocoaPlatform* platform;
- (void)drain;
@end

@implementation KQMainThreadDrain
- (void)drain {
  if (self.platform != nullptr) self.platform->drain_posted();
}
@end

namespace kq::native::cocoa {

CocoaPlatform::CocoaPlatform(std::string application_id)
    : application_id_(std::move(application_id)) {
  [NSApplication sharedApplication];
  drain_ = [[KQMainThreadDrain alloc] init];
  drain_.platform = this;
  // Windows are not tabbed: without this AppKit adds "Show Tab Bar" and its kin to a View menu.
  NSWindow.allowsAutomaticWindowTabbing = NO;
  claim_main_thread();
}

CocoaPlatform::~CocoaPlatform() {
  drain_.platform = nullptr;
  delegate_.platform = nullptr;
  // The application has cleaned up: the system's quit event is answered (a session that is
  // ending goes on), and the process ends.
  if (termination_.take_held_reply() && held_quit_event_ != nullptr)
    [[NSAppleEventManager sharedAppleEventManager]
        resumeWithSuspensionID:std::exchange(held_quit_event_, nullptr)];
}

int CocoaPlatform::run(std::function<void()> on_ready) {
  KQ_MAIN_THREAD_ONLY();
  on_ready_ = std::move(on_ready);
  NSApplication* app = [NSApplication sharedApplication];
  delegate_ = [[KQApplicationDelegate alloc] init];
  delegate_.platform = this;
  app.delegate = delegate_;
  running_ = true;
  [app run];
  running_ = false;
  // Work still queued, and work posted from now on, is dropped: whoever waits for it stops.
  posted_.close();
  return exit_code_;
}

void CocoaPlatform::did_finish_launching() {
  NSApplication* app = [NSApplication sharedApplication];
  // AppKit installed its handler of the quit event while launching; this one replaces it.
  [[NSAppleEventManager sharedAppleEventManager] setEventHandler:delegate_
                                                     andSelector:@selector(handleQuitEvent:
                                                                            withReplyEvent:)
                                                   forEventClass:kCoreEventClass
                                                      andEventID:kAEQuitApplication];
  // A Dock icon, and the menu bar while the application is active; active first, so that its
  // windows come in front of the others.
  [app setActivationPolicy:NSApplicationActivationPolicyRegular];
  activate_application();
  for (NSWindow* window in app.windows) {
    if ([window isVisible]) [window orderFront:nil];
  }
  if (auto ready = std::exchange(on_ready_, nullptr)) ready();
}

void CocoaPlatform::terminate_requested() {
  KQ_MAIN_THREAD_ONLY();
  termination_.requested(Termination::Request::QuitItem);
  if (menu_handlers_.on_quit) {
    menu_handlers_.on_quit();
  } else {
    exit(0);
  }
}

void CocoaPlatform::quit_event_received() {
  KQ_MAIN_THREAD_ONLY();
  if (termination_.requested(Termination::Request::QuitEvent) == Termination::Answer::ReplyNow)
    return;  // answered on return; the first one's reply still waits
  // The handler returns at once; the reply is sent when the event is resumed (~CocoaPlatform).
  held_quit_event_ = [[NSAppleEventManager sharedAppleEventManager] suspendCurrentAppleEvent];
  exit(0);
}

void CocoaPlatform::reopen() {
  KQ_MAIN_THREAD_ONLY();
  if (last_key_window_ != nullptr) last_key_window_->present();
}

void CocoaPlatform::window_became_key(CocoaWindow* window) {
  last_key_window_ = window;
}

void CocoaPlatform::exit(int code) {
  KQ_MAIN_THREAD_ONLY();
  exit_code_ = code;
  if (!running_) return;
  NSApplication* app = [NSApplication sharedApplication];
  [app stop:nil];
  // `stop:` takes effect once the loop has handled an event: give it one.
  NSEvent* wake = [NSEvent otherEventWithType:NSEventTypeApplicationDefined
                                     location:NSZeroPoint
                                modifierFlags:0
                                    timestamp:0
                                 windowNumber:0
                                      context:nil
                                      subtype:0
                                        data1:0
                                        data2:0];
  [app postEvent:wake atStart:NO];
}

bool CocoaPlatform::is_main_thread() const {
  return [NSThread isMainThread];
}

// Any thread.
void CocoaPlatform::post(std::function<void()> work) {
  @autoreleasepool {
    if (!posted_.push(std::move(work))) return;
    [drain_ performSelectorOnMainThread:@selector(drain)
                             withObject:nil
                          waitUntilDone:NO
                                  modes:@[ NSRunLoopCommonModes ]];
  }
}

void CocoaPlatform::drain_posted() {
  posted_.drain();
}

std::vector<Monitor> CocoaPlatform::monitors() const {
  KQ_MAIN_THREAD_ONLY();
  std::vector<Monitor> out;
  const double height = first_screen_height();
  for (NSScreen* screen in [NSScreen screens])
    out.push_back(monitor_of(screen_description(screen), height));
  return out;
}

std::optional<Monitor> CocoaPlatform::primary_monitor() const {
  KQ_MAIN_THREAD_ONLY();
  // The first screen is the one with the menu bar.
  NSArray<NSScreen*>* screens = [NSScreen screens];
  if (screens.count == 0) return std::nullopt;
  return monitor_of(screen_description(screens[0]), first_screen_height());
}

std::optional<std::pair<double, double>> CocoaPlatform::cursor_position() const {
  KQ_MAIN_THREAD_ONLY();
  const NSPoint at = [NSEvent mouseLocation];
  double scale = 1;
  for (NSScreen* screen in [NSScreen screens]) {
    if (NSMouseInRect(at, screen.frame, NO)) scale = screen.backingScaleFactor;
  }
  const LogicalPosition top_left = top_left_of({at.x, at.y, 0, 0}, first_screen_height());
  return std::pair<double, double>(top_left.x * scale, top_left.y * scale);
}

std::shared_ptr<Window> CocoaPlatform::create_window(const WindowDescription& desc,
                                                     WindowEvents events) {
  KQ_MAIN_THREAD_ONLY();
  auto window = std::make_shared<CocoaWindow>(*this, desc, std::move(events));
  windows_.push_back(window.get());
  return window;
}

void CocoaPlatform::forget_window(CocoaWindow* window) {
  std::erase(windows_, window);
  if (last_key_window_ == window) last_key_window_ = nullptr;
}

// macOS 14 activates cooperatively and deprecates taking the activation from other applications.
void activate_application() {
  NSApplication* app = [NSApplication sharedApplication];
  if (@available(macOS 14.0, *)) {
    [app activate];
  } else {
    [app activateIgnoringOtherApps:YES];
  }
}

}  // namespace kq::native::cocoa

namespace kq::native::cocoa {

const std::shared_ptr<PermissionAnswers>& CocoaPlatform::permission_answers(bool incognito) {
  KQ_MAIN_THREAD_ONLY();
  return permission_answers_.get(incognito, [this] {
    NSString* support =
        NSSearchPathForDirectoriesInDomains(NSApplicationSupportDirectory, NSUserDomainMask, YES)
            .firstObject;
    std::filesystem::path folder;
    if (support != nil) folder = std::filesystem::path(from_ns(support)) / application_id_;
    try {
      if (!folder.empty()) prepare_private_folder(folder);
    } catch (const Failure&) {
      folder.clear();  // kept for this run only
    }
    return folder.empty() ? std::filesystem::path() : folder / "permissions.json";
  });
}

}  // namespace kq::native::cocoa

namespace kq::native {

// (The system names the program by its bundle.)
std::unique_ptr<Platform> make_platform(const std::string& application_id,
                                        const std::string& /*program_name*/) {
  return std::make_unique<cocoa::CocoaPlatform>(application_id);
}

}  // namespace kq::native
