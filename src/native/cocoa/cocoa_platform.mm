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

- (void)applicationDidFinishLaunching:(NSNotification*)notification {
  (void)notification;
  if (self.platform != nullptr) self.platform->did_finish_launching();
}

// A click on the Dock icon: the system's own handling when a window is visible, and no window
// is ever made for it.
- (BOOL)applicationShouldHandleReopen:(NSApplication*)sender hasVisibleWindows:(BOOL)flag {
  (void)sender;
  return flag;
}

// Quit from the menu, the Dock or the system: the run loop ends instead, so that `run` returns
// and the application cleans up before the process ends with status 0. When the session ends,
// the system waits for that clean-up and is then told to go on (Termination).
- (NSApplicationTerminateReply)applicationShouldTerminate:(NSApplication*)sender {
  (void)sender;
  if (self.platform == nullptr) return NSTerminateNow;
  return self.platform->terminate_requested() == kq::native::Termination::Reply::Later
             ? NSTerminateLater
             : NSTerminateCancel;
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
  claim_main_thread();
}

CocoaPlatform::~CocoaPlatform() {
  drain_.platform = nullptr;
  delegate_.platform = nullptr;
  if (power_off_observer_ != nil)
    [[NSWorkspace sharedWorkspace].notificationCenter removeObserver:power_off_observer_];
  // The application has cleaned up: a session that is ending goes on (and ends this process).
  if (termination_.take_pending_reply())
    [[NSApplication sharedApplication] replyToApplicationShouldTerminate:YES];
}

int CocoaPlatform::run(std::function<void()> on_ready) {
  KQ_MAIN_THREAD_ONLY();
  on_ready_ = std::move(on_ready);
  NSApplication* app = [NSApplication sharedApplication];
  delegate_ = [[KQApplicationDelegate alloc] init];
  delegate_.platform = this;
  app.delegate = delegate_;
  // Logging out, restarting or shutting down asks the application to terminate next.
  power_off_observer_ = [[NSWorkspace sharedWorkspace].notificationCenter
      addObserverForName:NSWorkspaceWillPowerOffNotification
                  object:nil
                   queue:nil
              usingBlock:^(NSNotification* note) {
                (void)note;
                termination_.session_ending();
              }];
  running_ = true;
  [app run];
  running_ = false;
  // Work still queued, and work posted from now on, is dropped: whoever waits for it stops.
  posted_.close();
  return exit_code_;
}

void CocoaPlatform::did_finish_launching() {
  NSApplication* app = [NSApplication sharedApplication];
  // A Dock icon, and the menu bar while the application is active; in front of the others.
  [app setActivationPolicy:NSApplicationActivationPolicyRegular];
  for (NSWindow* window in app.windows) {
    if ([window isVisible]) [window orderFront:nil];
  }
  [app activateIgnoringOtherApps:YES];
  if (auto ready = std::exchange(on_ready_, nullptr)) ready();
}

kq::native::Termination::Reply CocoaPlatform::terminate_requested() {
  KQ_MAIN_THREAD_ONLY();
  const Termination::Reply reply = termination_.requested();
  if (reply == Termination::Reply::Later) {
    exit(0);
  } else if (menu_handlers_.on_quit) {
    menu_handlers_.on_quit();
  } else {
    exit(0);
  }
  return reply;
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
}

}  // namespace kq::native::cocoa

namespace kq::native::cocoa {

const std::shared_ptr<PermissionAnswers>& CocoaPlatform::permission_answers(bool incognito) {
  KQ_MAIN_THREAD_ONLY();
  if (incognito) {
    if (!private_permission_answers_)
      private_permission_answers_ = std::make_shared<PermissionAnswers>();
    return private_permission_answers_;
  }
  if (!permission_answers_) {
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
    permission_answers_ = std::make_shared<PermissionAnswers>(
        folder.empty() ? std::filesystem::path() : folder / "permissions.json");
  }
  return permission_answers_;
}

}  // namespace kq::native::cocoa

namespace kq::native {

// (The system names the program by its bundle.)
std::unique_ptr<Platform> make_platform(const std::string& application_id,
                                        const std::string& /*program_name*/) {
  return std::make_unique<cocoa::CocoaPlatform>(application_id);
}

}  // namespace kq::native
