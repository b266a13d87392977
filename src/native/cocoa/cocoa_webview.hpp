// The web view of a window on WKWebView.
#pragma once

#import <AppKit/AppKit.h>
#import <WebKit/WebKit.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "native/offline_page.hpp"
#include "native/permission_answers.hpp"
#include "native/platform.hpp"

@class KQWebViewDelegate;
@class KQSchemeHandler;

namespace kq::native::cocoa {

class CocoaPlatform;
class CocoaWebview;
class CocoaWindow;

}  // namespace kq::native::cocoa

// A WKWebView that takes file drags from the page and reports them to the host.
@interface KQWebView : WKWebView
@property(nonatomic, assign) kq::native::cocoa::CocoaWebview* owner;
@end

namespace kq::native::cocoa {

class CocoaWebview final : public Webview, public std::enable_shared_from_this<CocoaWebview> {
 public:
  CocoaWebview(CocoaPlatform& platform, CocoaWindow& window, WebviewDescription desc);
  ~CocoaWebview() override;

  const std::string& label() const override { return desc_.label; }
  std::string url() const override;
  void load_url(const std::string& url) override;
  void reload() override;
  std::uint64_t committed_documents() const override { return committed_documents_; }
  void evaluate_script(const std::string& script,
                       std::function<void(std::optional<std::string>)> done) override;
  void call_async_function(const std::string& body,
                           std::function<void(ScriptResult)> done) override;
  void call_function(const std::string& body, std::vector<ScriptArgument> arguments) override;
  void evaluate_in_bridge_world(const std::string& script) override;
  void execute_editing_command(const std::string& command) override;
  PhysicalPosition position() const override;
  PhysicalSize size() const override;
  void set_visible(bool visible) override;
  void focus() override;
  void set_zoom(double factor) override;
  void print() override;
  void clear_browsing_data(std::function<void()> done) override;

  // Builds the WKWebView with its configuration and starts loading; returns it as the window's
  // content view.
  NSView* build();
  // Called when the window goes away; later calls report that the web view is gone.
  void detach();
  KQWebView* view() const { return view_; }
  const WebviewDescription& desc() const { return desc_; }
  CocoaPlatform& platform() const { return platform_; }

  // Called by the delegates.
  void did_receive_message(WKScriptMessage* message);
  void did_commit(bool finished);
  void did_fail(NSURL* url, NSError* error);
  // The content process ended.
  void process_ended();
  // A page of `origin` asks for `kind`: the answer kept, or the person's (a sheet of the window,
  // asked once per kind and origin), goes to `done`.
  void request_permission(const std::string& origin, PermissionKind kind,
                          std::function<void(bool allowed)> done);
  // The person pressed a key or button in the view; `repeat` for a key held down.
  void pressed(bool repeat = false);
  // The drag as the platform reports it; false when it carries no files (the page gets it).
  bool on_drag(DragEvent::Kind kind, id<NSDraggingInfo> info);
  // Whether the drag over the view is the host's: one that carries files, with a drag handler.
  bool holds_drag() const { return desc_.on_drag && drag_has_files_; }
  // A mail link the user followed (mail_link_to_hand_off).
  void hand_off_mail_link(NSURL* url);

 private:
  void start_retry_timer(std::chrono::seconds delay);
  void cancel_retry_timer();
  // Shows the program's own page for `reason` in place of `url`.
  void show_own_page(OfflineReason reason, const std::string& url);
  // Loads the page again in a new content process (OfflineRetry's reload).
  void reload_after_crash();

  CocoaPlatform& platform_;
  CocoaWindow& window_;
  WebviewDescription desc_;
  KQWebView* view_ = nil;  // while attached
  KQWebViewDelegate* delegate_ = nil;
  KQSchemeHandler* schemes_ = nil;
  NSTimer* retry_timer_ = nil;  // the offline page's retry
  OfflineRetry retry_;
  std::uint64_t committed_documents_ = 0;      // main-frame commits so far
  std::string committed_url_;                  // the address of the main frame's last commit
  unsigned input_ = 0, handed_off_input_ = 0;  // presses so far; the press last handed off
  bool drag_has_files_ = false;
  bool drag_dropped_ = false;
  DragEvent last_drag_{DragEvent::Kind::Leave, {}, 0, 0};
};

}  // namespace kq::native::cocoa
