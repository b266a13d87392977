// A window on AppKit: an NSWindow whose content view is the web view.
#pragma once

#import <AppKit/AppKit.h>

#include <memory>
#include <optional>
#include <string>

#include "native/platform.hpp"
#include "native/state_changes.hpp"

@class KQWindowObserver;

namespace kq::native::cocoa {

class CocoaPlatform;
class CocoaWebview;

class CocoaWindow final : public Window, public std::enable_shared_from_this<CocoaWindow> {
 public:
  CocoaWindow(CocoaPlatform& platform, const WindowDescription& desc, WindowEvents events);
  ~CocoaWindow() override;

  const std::string& label() const override { return desc_.label; }
  std::string title() const override;
  void set_title(const std::string& title) override;
  PhysicalSize inner_size() const override;
  PhysicalSize outer_size() const override;
  PhysicalPosition inner_position() const override;
  PhysicalPosition outer_position() const override;
  double scale_factor() const override;
  std::optional<Monitor> current_monitor() const override;
  bool is_focused() const override;
  bool is_maximized() const override;
  bool is_minimized() const override;
  bool is_fullscreen() const override;
  bool is_visible() const override;
  bool is_resizable() const override;
  bool is_decorated() const override;
  bool is_dark() const override;
  bool is_maximizable() const override { return desc_.maximizable; }
  bool is_minimizable() const override { return desc_.minimizable; }
  bool is_closable() const override;
  void set_resizable(bool resizable) override;
  void set_decorated(bool decorated) override;
  void set_closable(bool closable) override;
  void set_inner_size(LogicalSize size) override;
  void set_min_inner_size(std::optional<LogicalSize> size) override;
  void set_outer_position(LogicalPosition position) override;
  void maximize() override;
  void unmaximize() override;
  void unminimize() override;
  void set_fullscreen(bool fullscreen) override;
  void hide() override;
  void minimize() override;
  void toggle_maximize() override;
  void toggle_fullscreen() override;
  void present() override;
  void when_state_applied(std::function<void()> done) override;
  void show() override;
  void close() override;
  void destroy() override;
  std::shared_ptr<Webview> create_webview(WebviewDescription desc) override;
  bool is_always_on_top() const override { return desc_.always_on_top; }
  bool set_always_on_top(bool on_top) override;
  bool set_visible_on_all_workspaces(bool all) override;
  bool set_content_protected(bool protect) override;
  bool set_cursor_visible(bool visible) override;
  bool set_cursor_grab(bool grab) override;
  bool set_maximizable(bool maximizable) override;
  bool set_minimizable(bool minimizable) override;
  bool start_dragging() override;
  bool request_user_attention(std::optional<Attention> attention) override;
  bool set_badge(const std::optional<std::string>& badge) override;
  bool set_progress(const TileProgress& progress) override;

  NSWindow* ns_window() const { return window_; }
  CocoaWebview* webview() const { return webview_.get(); }

  // Called by the window's observer.
  void did_resize();
  void did_move();
  void did_change_key(bool key);
  void did_change_backing();
  void did_change_appearance();
  // AppKit reports that a minimize or full-screen change has been applied, or has failed.
  void did_apply(StateNotice notice);

 private:
  NSWindowStyleMask style_mask() const;
  void apply_style();
  // Gives back the pointer and the attention request this window holds.
  void release_pointer_and_attention();
  // The window goes (tear_down_window): the pointer and attention let go, the observers and the
  // delegate detached, the window forgotten by the platform and its web view detached, the window
  // ordered out and closed, the destroyed event when `report`; the NSWindow, which holds the web
  // view, is let go of in a later turn of the run loop.
  void go(bool report);
  void enter_fullscreen_if_asked();
  // Asks for a change of state once those asked before it have been applied (StateChanges).
  void request_state(StateChanges::Change change);
  // Into or out of full screen now, by AppKit's own action.
  void toggle_fullscreen_now();

  CocoaPlatform& platform_;
  WindowDescription desc_;
  WindowEvents events_;
  NSWindow* window_ = nil;
  KQWindowObserver* observer_ = nil;  // the window's delegate and appearance observer
  std::shared_ptr<CocoaWebview> webview_;
  StateChanges changes_;
  NSTimer* changes_timer_ = nil;  // while a change awaits AppKit's notice
  PhysicalSize last_inner_{};
  std::optional<PhysicalPosition> last_outer_;
  double last_scale_ = 0;
  bool dark_ = false;
  bool destroyed_ = false;
  bool fullscreen_when_shown_ = false;  // asked while the window was not on screen
  bool cursor_hidden_ = false, cursor_held_ = false;
  std::optional<NSInteger> attention_request_;
  id mouse_monitor_ = nil;          // records the last left button press in this window
  NSEvent* last_mouse_down_ = nil;  // while the button is down
};

}  // namespace kq::native::cocoa
