// The AppKit + WKWebView implementation of the platform interface: the application and its run
// loop. Only files of this folder use AppKit or WebKit; they are Objective-C++ with ARC.
#pragma once

#import <AppKit/AppKit.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "native/main_queue.hpp"
#include "native/permission_answers.hpp"
#include "native/platform.hpp"
#include "native/termination.hpp"

@class KQApplicationDelegate;
@class KQMainThreadDrain;
@class KQMenuTarget;

namespace kq::native::cocoa {

class CocoaWindow;

// Makes the application the active one, so that its key window takes the keyboard.
void activate_application();

class CocoaPlatform final : public Platform {
 public:
  explicit CocoaPlatform(std::string application_id);
  ~CocoaPlatform() override;

  int run(std::function<void()> on_ready) override;
  void exit(int code) override;
  bool is_main_thread() const override;
  void post(std::function<void()> work) override;
  std::vector<Monitor> monitors() const override;
  std::optional<Monitor> primary_monitor() const override;
  std::optional<std::pair<double, double>> cursor_position() const override;
  bool has_screen_positions() const override { return true; }
  std::shared_ptr<Window> create_window(const WindowDescription& desc,
                                        WindowEvents events) override;
  void set_app_menu(const MenuDescription& menu, MenuHandlers handlers) override;
  void popup_menu(const std::string& window_label, const MenuDescription& menu,
                  std::optional<std::pair<double, double>> logical_position) override;

  // Called by the application delegate.
  void did_finish_launching();
  // The terminate action (the Quit item): the run loop ends; the action itself is cancelled.
  void terminate_requested();
  // The system's quit event, while it is the current Apple event: the run loop ends, and the
  // event's reply waits for the clean-up (Termination).
  void quit_event_received();
  // A Dock click while no window is on screen: the window last in front comes back.
  void reopen();
  // Called by a window when it becomes the key window.
  void window_became_key(CocoaWindow* window);

  // Called by the menus' target.
  void item_chosen(const std::string& id);
  void show_about();

  void forget_window(CocoaWindow* window);

  // The application's Dock tile: the badge, and a progress bar drawn over the icon.
  void set_dock_badge(const std::optional<std::string>& badge);
  void set_dock_progress(const TileProgress& progress);
  // Runs the posted work; the drain object calls it on the main thread.
  void drain_posted();
  // The person's answers to the pages' permission requests: kept in the program's folder of
  // Application Support, or, for private web views, in memory for this run.
  const std::shared_ptr<PermissionAnswers>& permission_answers(bool incognito);

 private:
  // An NSMenu of the items, whose predefined items run AppKit's actions and whose other items
  // report to item_chosen.
  NSMenu* build_menu(NSString* title, const std::vector<MenuItemDescription>& items);
  NSMenuItem* build_item(const MenuItemDescription& item);

  std::string application_id_;
  std::function<void()> on_ready_;
  int exit_code_ = 0;
  bool running_ = false;
  KQApplicationDelegate* delegate_ = nil;  // NSApplication keeps its delegate weakly
  KQMainThreadDrain* drain_ = nil;
  KQMenuTarget* menu_target_ = nil;
  NSMenu* main_menu_ = nil;
  MenuHandlers menu_handlers_;
  std::vector<CocoaWindow*> windows_;  // in creation order; each owned by the application
  MainQueue posted_;
  PermissionAnswerSets permission_answers_;
  NSProgressIndicator* dock_progress_ = nil;  // in the Dock tile's content view while shown
  Termination termination_;
  NSAppleEventManagerSuspensionID held_quit_event_ = nullptr;  // its reply waits for the clean-up
  CocoaWindow* last_key_window_ = nullptr;  // the window in front last, for a Dock click
};

}  // namespace kq::native::cocoa
