// Web views: a WKWebView as a window's content view, its configuration, delegates and drags.
#include "native/cocoa/cocoa_webview.hpp"

#include <cstdio>
#include <utility>
#include <variant>

#include "base/posted_message.hpp"
#include "native/cocoa/cocoa_platform.hpp"
#include "native/cocoa/cocoa_scheme.hpp"
#include "native/cocoa/cocoa_text.hpp"
#include "native/cocoa/cocoa_window.hpp"
#include "native/external_link.hpp"
#include "native/frame_rules.hpp"
#include "native/key_equivalent.hpp"
#include "native/main_thread.hpp"
#include "native/offline_page.hpp"

using kq::native::DragEvent;
using kq::native::cocoa::CocoaWebview;

namespace {

// The script world in which the bridge relay runs and the message handler listens. Page script
// and iframes cannot reach it.
NSString* const kBridgeWorld = @"orvane-bridge";

// WebKit's error for a navigation that a policy decision stopped.
constexpr NSInteger kFrameLoadInterruptedByPolicyChange = 102;
NSString* const kWebKitErrorDomain = @"WebKitErrorDomain";

}  // namespace

namespace {

// Whether an item of `menu` or its submenus has the key equivalent of `event`.
bool menu_takes_key(NSMenu* menu, NSEvent* event) {
  using namespace kq::native::modifier_flag;
  const std::uint64_t keys = kShift | kControl | kOption | kCommand;
  const std::uint64_t wanted = event.modifierFlags & keys;
  NSString* key = event.charactersIgnoringModifiers.lowercaseString;
  for (NSMenuItem* item in menu.itemArray) {
    if (item.submenu != nil && menu_takes_key(item.submenu, event)) return true;
    if (item.keyEquivalent.length == 0) continue;
    std::uint64_t mask = item.keyEquivalentModifierMask & keys;
    // An upper-case key equivalent implies Shift.
    NSString* own = item.keyEquivalent;
    if (![own isEqualToString:own.lowercaseString]) mask |= kShift;
    if (mask == wanted && [own.lowercaseString isEqualToString:key]) return true;
  }
  return false;
}

}  // namespace

@implementation KQWebView

// WKWebView gets Copy, Paste and the other editing commands only from menu items: a menu made
// by a page without them would leave their keys dead in the page. With no item for the key,
// the view runs the command itself.
- (BOOL)performKeyEquivalent:(NSEvent*)event {
  if (self.owner != nullptr && self.window.isKeyWindow &&
      !menu_takes_key([NSApplication sharedApplication].mainMenu, event)) {
    const auto command = kq::native::editing_command_of_key(
        kq::native::cocoa::from_ns(event.charactersIgnoringModifiers), event.modifierFlags);
    if (command) {
      self.owner->execute_editing_command(std::string(*command));
      return YES;
    }
  }
  return [super performKeyEquivalent:event];
}

// A press tells the program the person acts (a view whose content process ended loads again, a
// mail link may be handed off).
- (void)keyDown:(NSEvent*)event {
  if (self.owner != nullptr) self.owner->pressed([event isARepeat]);
  [super keyDown:event];
}

- (void)mouseDown:(NSEvent*)event {
  if (self.owner != nullptr) self.owner->pressed();
  [super mouseDown:event];
}

- (NSDragOperation)draggingEntered:(id<NSDraggingInfo>)sender {
  if (self.owner != nullptr && self.owner->on_drag(DragEvent::Kind::Enter, sender))
    return NSDragOperationCopy;
  return [super draggingEntered:sender];
}

- (NSDragOperation)draggingUpdated:(id<NSDraggingInfo>)sender {
  if (self.owner != nullptr && self.owner->on_drag(DragEvent::Kind::Over, sender))
    return NSDragOperationCopy;
  return [super draggingUpdated:sender];
}

- (void)draggingExited:(id<NSDraggingInfo>)sender {
  if (self.owner != nullptr && self.owner->on_drag(DragEvent::Kind::Leave, sender)) return;
  [super draggingExited:sender];
}

- (BOOL)prepareForDragOperation:(id<NSDraggingInfo>)sender {
  if (self.owner != nullptr && self.owner->holds_drag()) return YES;
  return [super prepareForDragOperation:sender];
}

- (BOOL)performDragOperation:(id<NSDraggingInfo>)sender {
  if (self.owner != nullptr && self.owner->on_drag(DragEvent::Kind::Drop, sender)) return YES;
  return [super performDragOperation:sender];
}

@end

namespace {

// A page's dialog as a sheet of the web view's window, or as a dialog of its own while the view is
// in no window: either way the page gets its answer.
template <class Dialog>
void show_dialog(Dialog* dialog, NSWindow* window, void (^done)(NSModalResponse)) {
  if (window != nil) {
    [dialog beginSheetModalForWindow:window completionHandler:done];
  } else {
    done([dialog runModal]);
  }
}

}  // namespace

// The web view's navigation and user-interface delegate, and its bridge's message handler.
@interface KQWebViewDelegate : NSObject <WKNavigationDelegate, WKUIDelegate, WKScriptMessageHandler>
@property(nonatomic, assign) CocoaWebview* owner;
// Answers every dialog still open, as cancelled: WebKit requires each to be answered, and a
// sheet of a window that goes may never end.
- (void)cancelPending;
@end

@implementation KQWebViewDelegate {
  NSMutableArray<void (^)(void)>* pending_;  // the cancelling answers of open dialogs
}

// Keeps the answer that cancels an open dialog, for cancelPending.
- (void)keepCancel:(void (^)(void))cancel {
  if (pending_ == nil) pending_ = [NSMutableArray array];
  [pending_ addObject:cancel];
}

- (void)cancelPending {
  NSArray<void (^)(void)>* pending = pending_;
  pending_ = nil;
  for (void (^cancel)(void) in pending) cancel();
}

// Every navigation is allowed, except one that would download (WebKit marks those from macOS
// 11.3); no download ever starts, as nothing answers with a download policy. A mail link the
// user followed goes to the mail program, and the page stays.
- (void)webView:(WKWebView*)webView
    decidePolicyForNavigationAction:(WKNavigationAction*)navigationAction
                    decisionHandler:(void (^)(WKNavigationActionPolicy))decisionHandler {
  (void)webView;
  NSURL* url = navigationAction.request.URL;
  if ([url.scheme.lowercaseString isEqualToString:@"mailto"]) {
    if (navigationAction.navigationType == WKNavigationTypeLinkActivated && self.owner != nullptr)
      self.owner->hand_off_mail_link(url);
    return decisionHandler(WKNavigationActionPolicyCancel);
  }
  if (@available(macOS 11.3, *)) {
    if (navigationAction.shouldPerformDownload)
      return decisionHandler(WKNavigationActionPolicyCancel);
  }
  decisionHandler(WKNavigationActionPolicyAllow);
}

// A page the view cannot show is not shown in place of the current one, and nothing is saved.
- (void)webView:(WKWebView*)webView
    decidePolicyForNavigationResponse:(WKNavigationResponse*)navigationResponse
                      decisionHandler:(void (^)(WKNavigationResponsePolicy))decisionHandler {
  (void)webView;
  const BOOL refuse = navigationResponse.forMainFrame && !navigationResponse.canShowMIMEType;
  decisionHandler(refuse ? WKNavigationResponsePolicyCancel : WKNavigationResponsePolicyAllow);
}

- (void)webView:(WKWebView*)webView didCommitNavigation:(WKNavigation*)navigation {
  (void)webView;
  (void)navigation;
  if (self.owner != nullptr) self.owner->did_commit(false);
}

- (void)webView:(WKWebView*)webView didFinishNavigation:(WKNavigation*)navigation {
  (void)webView;
  (void)navigation;
  if (self.owner != nullptr) self.owner->did_commit(true);
}

- (void)webView:(WKWebView*)webView
    didFailProvisionalNavigation:(WKNavigation*)navigation
                       withError:(NSError*)error {
  (void)navigation;
  NSURL* url = error.userInfo[NSURLErrorFailingURLErrorKey];
  if (self.owner != nullptr) self.owner->did_fail(url != nil ? url : webView.URL, error);
}

- (void)webView:(WKWebView*)webView
    didFailNavigation:(WKNavigation*)navigation
            withError:(NSError*)error {
  (void)navigation;
  NSURL* url = error.userInfo[NSURLErrorFailingURLErrorKey];
  if (self.owner != nullptr) self.owner->did_fail(url != nil ? url : webView.URL, error);
}

// The content process went away: the page loads again in a new one, unless it keeps ending
// (OfflineRetry::process_ended).
- (void)webViewWebContentProcessDidTerminate:(WKWebView*)webView {
  (void)webView;
  if (self.owner != nullptr) self.owner->process_ended();
}

// New windows are refused.
- (WKWebView*)webView:(WKWebView*)webView
    createWebViewWithConfiguration:(WKWebViewConfiguration*)configuration
               forNavigationAction:(WKNavigationAction*)navigationAction
                    windowFeatures:(WKWindowFeatures*)windowFeatures {
  (void)webView;
  (void)configuration;
  (void)navigationAction;
  (void)windowFeatures;
  return nil;
}

// The page's alert, confirm and prompt dialogs, as sheets of the window. Each is answered once:
// by the user, or as cancelled when the view goes first.
- (void)webView:(WKWebView*)webView
    runJavaScriptAlertPanelWithMessage:(NSString*)message
                      initiatedByFrame:(WKFrameInfo*)frame
                     completionHandler:(void (^)(void))completionHandler {
  (void)frame;
  __block BOOL answered = NO;
  void (^answer)(void) = ^{
    if (std::exchange(answered, YES)) return;
    completionHandler();
  };
  [self keepCancel:answer];
  NSAlert* alert = [[NSAlert alloc] init];
  alert.messageText = message;
  [alert addButtonWithTitle:@"OK"];
  show_dialog(alert, webView.window, ^(NSModalResponse returnCode) {
    (void)returnCode;
    answer();
  });
}

- (void)webView:(WKWebView*)webView
    runJavaScriptConfirmPanelWithMessage:(NSString*)message
                        initiatedByFrame:(WKFrameInfo*)frame
                       completionHandler:(void (^)(BOOL result))completionHandler {
  (void)frame;
  __block BOOL answered = NO;
  void (^answer)(BOOL) = ^(BOOL result) {
    if (std::exchange(answered, YES)) return;
    completionHandler(result);
  };
  [self keepCancel:^{
    answer(NO);
  }];
  NSAlert* alert = [[NSAlert alloc] init];
  alert.messageText = message;
  [alert addButtonWithTitle:@"OK"];
  [alert addButtonWithTitle:@"Cancel"];
  show_dialog(alert, webView.window, ^(NSModalResponse returnCode) {
    answer(returnCode == NSAlertFirstButtonReturn);
  });
}

- (void)webView:(WKWebView*)webView
    runJavaScriptTextInputPanelWithPrompt:(NSString*)prompt
                              defaultText:(NSString*)defaultText
                         initiatedByFrame:(WKFrameInfo*)frame
                        completionHandler:(void (^)(NSString* result))completionHandler {
  (void)frame;
  __block BOOL answered = NO;
  void (^answer)(NSString*) = ^(NSString* result) {
    if (std::exchange(answered, YES)) return;
    completionHandler(result);
  };
  [self keepCancel:^{
    answer(nil);
  }];
  NSAlert* alert = [[NSAlert alloc] init];
  alert.messageText = prompt;
  NSTextField* field = [[NSTextField alloc] initWithFrame:NSMakeRect(0, 0, 260, 24)];
  field.stringValue = defaultText != nil ? defaultText : @"";
  alert.accessoryView = field;
  [alert addButtonWithTitle:@"OK"];
  [alert addButtonWithTitle:@"Cancel"];
  show_dialog(alert, webView.window, ^(NSModalResponse returnCode) {
    answer(returnCode == NSAlertFirstButtonReturn ? field.stringValue : nil);
  });
}

// The page asks for the camera, the microphone or both (macOS 12 and later; before, WKWebView
// asks the person itself, each time): asked as every other request is, once per kind and origin.
- (void)webView:(WKWebView*)webView
    requestMediaCapturePermissionForOrigin:(WKSecurityOrigin*)origin
                          initiatedByFrame:(WKFrameInfo*)frame
                                      type:(WKMediaCaptureType)type
                           decisionHandler:(void (^)(WKPermissionDecision decision))decisionHandler
    API_AVAILABLE(macos(12.0)) {
  (void)webView;
  (void)frame;
  if (self.owner == nullptr) return decisionHandler(WKPermissionDecisionDeny);
  using kq::native::cocoa::from_ns;
  std::string text = from_ns(origin.protocol) + "://" + from_ns(origin.host);
  if (origin.port != 0) text += ":" + std::to_string(origin.port);
  const kq::native::PermissionKind kind =
      type == WKMediaCaptureTypeCamera       ? kq::native::PermissionKind::Camera
      : type == WKMediaCaptureTypeMicrophone ? kq::native::PermissionKind::Microphone
                                             : kq::native::PermissionKind::MicrophoneAndCamera;
  // Answered once: by the person (or the answer kept), or as denied when the view goes first.
  __block BOOL answered = NO;
  void (^answer)(WKPermissionDecision) = ^(WKPermissionDecision decision) {
    if (std::exchange(answered, YES)) return;
    decisionHandler(decision);
  };
  [self keepCancel:^{
    answer(WKPermissionDecisionDeny);
  }];
  self.owner->request_permission(text, kind, [answer](bool allowed) {
    answer(allowed ? WKPermissionDecisionGrant : WKPermissionDecisionDeny);
  });
}

// A file input: the system's open panel.
- (void)webView:(WKWebView*)webView
    runOpenPanelWithParameters:(WKOpenPanelParameters*)parameters
              initiatedByFrame:(WKFrameInfo*)frame
             completionHandler:(void (^)(NSArray<NSURL*>* URLs))completionHandler {
  (void)frame;
  __block BOOL answered = NO;
  void (^answer)(NSArray<NSURL*>*) = ^(NSArray<NSURL*>* urls) {
    if (std::exchange(answered, YES)) return;
    completionHandler(urls);
  };
  [self keepCancel:^{
    answer(nil);
  }];
  NSOpenPanel* panel = [NSOpenPanel openPanel];
  panel.allowsMultipleSelection = parameters.allowsMultipleSelection;
  panel.canChooseDirectories = parameters.allowsDirectories;
  panel.canChooseFiles = YES;
  show_dialog(panel, webView.window, ^(NSModalResponse result) {
    answer(result == NSModalResponseOK ? panel.URLs : nil);
  });
}

// A site that asks for a user name and password (HTTP Basic, Digest, NTLM): a sheet asks the
// user, and the answer holds for the session. Cancelled, the page loads without them, so the
// site's own refusal shows. Any other challenge (a server's certificate) is WebKit's to handle.
- (void)webView:(WKWebView*)webView
    didReceiveAuthenticationChallenge:(NSURLAuthenticationChallenge*)challenge
                    completionHandler:(void (^)(NSURLSessionAuthChallengeDisposition disposition,
                                                NSURLCredential* credential))completionHandler {
  NSURLProtectionSpace* space = challenge.protectionSpace;
  NSString* method = space.authenticationMethod;
  const BOOL asks_user = [method isEqualToString:NSURLAuthenticationMethodHTTPBasic] ||
                         [method isEqualToString:NSURLAuthenticationMethodHTTPDigest] ||
                         [method isEqualToString:NSURLAuthenticationMethodNTLM];
  if (!asks_user || self.owner == nullptr)
    return completionHandler(NSURLSessionAuthChallengePerformDefaultHandling, nil);
  __block BOOL answered = NO;
  void (^answer)(NSURLSessionAuthChallengeDisposition, NSURLCredential*) =
      ^(NSURLSessionAuthChallengeDisposition disposition, NSURLCredential* credential) {
        if (std::exchange(answered, YES)) return;
        completionHandler(disposition, credential);
      };
  [self keepCancel:^{
    answer(NSURLSessionAuthChallengeCancelAuthenticationChallenge, nil);
  }];
  NSAlert* alert = [[NSAlert alloc] init];
  alert.messageText = [NSString stringWithFormat:@"Log in to %@", space.host];
  NSString* realm = space.realm.length > 0 ? space.realm : @"";
  alert.informativeText =
      challenge.previousFailureCount > 0
          ? @"The user name or password was not accepted. Try again."
          : (realm.length > 0 ? [NSString stringWithFormat:@"The site says: \u201C%@\u201D", realm]
                              : @"The site asks for a user name and password.");
  NSView* fields = [[NSView alloc] initWithFrame:NSMakeRect(0, 0, 260, 56)];
  NSTextField* user = [[NSTextField alloc] initWithFrame:NSMakeRect(0, 32, 260, 24)];
  user.placeholderString = @"User name";
  if (challenge.proposedCredential.user != nil)
    user.stringValue = challenge.proposedCredential.user;
  NSSecureTextField* password = [[NSSecureTextField alloc] initWithFrame:NSMakeRect(0, 0, 260, 24)];
  password.placeholderString = @"Password";
  [fields addSubview:user];
  [fields addSubview:password];
  alert.accessoryView = fields;
  [alert addButtonWithTitle:@"Log In"];
  [alert addButtonWithTitle:@"Cancel"];
  show_dialog(alert, webView.window, ^(NSModalResponse returnCode) {
    if (returnCode != NSAlertFirstButtonReturn)
      return answer(NSURLSessionAuthChallengePerformDefaultHandling, nil);
    answer(NSURLSessionAuthChallengeUseCredential,
           [NSURLCredential credentialWithUser:user.stringValue
                                      password:password.stringValue
                                   persistence:NSURLCredentialPersistenceForSession]);
  });
}

- (void)userContentController:(WKUserContentController*)userContentController
      didReceiveScriptMessage:(WKScriptMessage*)message {
  (void)userContentController;
  if (self.owner != nullptr) self.owner->did_receive_message(message);
}

@end

namespace kq::native::cocoa {

namespace {

// The failure of a script, if it failed: a result the host cannot take back (a function, a
// promise) is no failure, as the script ran.
std::optional<std::string> script_error(NSError* error) {
  if (error == nil) return std::nullopt;
  if ([error.domain isEqualToString:WKErrorDomain] &&
      error.code == WKErrorJavaScriptResultTypeIsUnsupported)
    return std::nullopt;
  id exception = error.userInfo[@"WKJavaScriptExceptionMessage"];
  if ([exception isKindOfClass:[NSString class]]) return from_ns(exception);
  return from_ns(error.localizedDescription);
}

}  // namespace

CocoaWebview::CocoaWebview(CocoaPlatform& platform, CocoaWindow& window, WebviewDescription desc)
    : platform_(platform),
      window_(window),
      desc_(std::move(desc)),
      retry_({.start_timer = [this](std::chrono::seconds delay) { start_retry_timer(delay); },
              .cancel_timer = [this] { cancel_retry_timer(); },
              .load = [this](const std::string& url) { load_url(url); },
              .reload = [this] { reload_after_crash(); },
              .show_own_page = [this](OfflineReason reason,
                                      const std::string& url) { show_own_page(reason, url); }}) {}

CocoaWebview::~CocoaWebview() {
  detach();
}

NSView* CocoaWebview::build() {
  WKWebViewConfiguration* configuration = [[WKWebViewConfiguration alloc] init];
  configuration.websiteDataStore = desc_.incognito ? [WKWebsiteDataStore nonPersistentDataStore]
                                                   : [WKWebsiteDataStore defaultDataStore];
  configuration.defaultWebpagePreferences.allowsContentJavaScript = !desc_.javascript_disabled;
  configuration.preferences.tabFocusesLinks = YES;
  // A page's requestFullscreen() works, as on Linux.
  if (@available(macOS 12.3, *)) configuration.preferences.elementFullscreenEnabled = YES;
  configuration.mediaTypesRequiringUserActionForPlayback = WKAudiovisualMediaTypeNone;

  schemes_ = [[KQSchemeHandler alloc] initWithWebview:weak_from_this()];
  for (const auto& entry : desc_.schemes)
    [configuration setURLSchemeHandler:schemes_ forURLScheme:to_ns(entry.first)];

  delegate_ = [[KQWebViewDelegate alloc] init];
  delegate_.owner = this;
  WKUserContentController* content = configuration.userContentController;
  for (const UserScript& script : desc_.scripts) {
    [content
        addUserScript:[[WKUserScript alloc] initWithSource:to_ns(script.source)
                                             injectionTime:WKUserScriptInjectionTimeAtDocumentStart
                                          forMainFrameOnly:script.main_frame_only]];
  }
  if (!desc_.bridge_relay_script.empty()) {
    WKContentWorld* world = [WKContentWorld worldWithName:kBridgeWorld];
    [content
        addUserScript:[[WKUserScript alloc] initWithSource:to_ns(desc_.bridge_relay_script)
                                             injectionTime:WKUserScriptInjectionTimeAtDocumentStart
                                          forMainFrameOnly:YES
                                            inContentWorld:world]];
    [content addScriptMessageHandler:delegate_ contentWorld:world name:to_ns(kMessageHandlerName)];
  }

  if (!desc_.content_rules.empty()) {
    // Compiled once per list into WebKit's store of the program's rule lists, then looked up
    // there; applied when ready, as on Linux (not measured on a Mac).
    NSString* identifier = to_ns(rule_list_identifier("frames", desc_.content_rules));
    NSString* rules = to_ns(desc_.content_rules);
    WKContentRuleListStore* store = [WKContentRuleListStore defaultStore];
    [store lookUpContentRuleListForIdentifier:identifier
                            completionHandler:^(WKContentRuleList* found, NSError*) {
                              if (found != nil) return [content addContentRuleList:found];
                              [store compileContentRuleListForIdentifier:identifier
                                                  encodedContentRuleList:rules
                                                       completionHandler:^(WKContentRuleList* list,
                                                                           NSError* error) {
                                                         if (list != nil)
                                                           return [content addContentRuleList:list];
                                                         std::fprintf(
                                                             stderr,
                                                             "content rules not compiled: %s\n",
                                                             error.localizedDescription.UTF8String);
                                                       }];
                            }];
  }

  view_ = [[KQWebView alloc] initWithFrame:NSMakeRect(0, 0, 800, 600) configuration:configuration];
  view_.owner = this;
  view_.navigationDelegate = delegate_;
  view_.UIDelegate = delegate_;
  view_.allowsBackForwardNavigationGestures = NO;
  // A force click's preview would load the link outside the navigation policy.
  view_.allowsLinkPreview = NO;
  view_.autoresizingMask = NSViewWidthSizable | NSViewHeightSizable;
  view_.hidden = !desc_.visible;
  if (desc_.user_agent) view_.customUserAgent = to_ns(*desc_.user_agent);

  load_url(desc_.url);
  return view_;
}

// A mail link the user followed goes to the mail program: rebuilt from its addresses and its
// plain fields (no attachment reaches the mail program), and once per press of a key or button,
// whatever the page makes of the press.
void CocoaWebview::hand_off_mail_link(NSURL* url) {
  if (handed_off_input_ == input_) return;
  const auto link = mail_link_to_hand_off(from_ns(url.absoluteString));
  if (!link) return;
  NSURL* handed = [NSURL URLWithString:to_ns(*link)];
  if (handed == nil) return;
  handed_off_input_ = input_;
  [[NSWorkspace sharedWorkspace] openURL:handed];
}

void CocoaWebview::detach() {
  retry_.view_gone();
  if (!view_) return;
  [delegate_ cancelPending];
  delegate_.owner = nullptr;
  view_.owner = nullptr;
  [schemes_ detach];
  [view_.configuration.userContentController removeAllScriptMessageHandlers];
  [view_ stopLoading];
  view_.navigationDelegate = nil;
  view_.UIDelegate = nil;
  view_ = nil;
}

std::string CocoaWebview::url() const {
  KQ_MAIN_THREAD_ONLY();
  return view_ ? from_ns(view_.URL.absoluteString) : std::string();
}

void CocoaWebview::load_url(const std::string& url) {
  KQ_MAIN_THREAD_ONLY();
  if (!view_) return;
  NSURL* address = [NSURL URLWithString:to_ns(url)];
  if (address != nil) [view_ loadRequest:[NSURLRequest requestWithURL:address]];
}

void CocoaWebview::reload() {
  KQ_MAIN_THREAD_ONLY();
  if (view_) [view_ reload];
}

void CocoaWebview::evaluate_script(const std::string& script,
                                   std::function<void(std::optional<std::string>)> done) {
  KQ_MAIN_THREAD_ONLY();
  if (!view_) {
    if (done) done("webview not found");
    return;
  }
  if (!done) {
    [view_ evaluateJavaScript:to_ns(script) completionHandler:nil];
    return;
  }
  auto callback =
      std::make_shared<std::function<void(std::optional<std::string>)>>(std::move(done));
  [view_ evaluateJavaScript:to_ns(script)
          completionHandler:^(id result, NSError* error) {
            (void)result;
            (*callback)(script_error(error));
          }];
}

void CocoaWebview::evaluate_in_bridge_world(const std::string& script) {
  KQ_MAIN_THREAD_ONLY();
  if (!view_) return;
  [view_ evaluateJavaScript:to_ns(script)
                    inFrame:nil
             inContentWorld:[WKContentWorld worldWithName:kBridgeWorld]
          completionHandler:nil];
}

void CocoaWebview::call_async_function(const std::string& body,
                                       std::function<void(ScriptResult)> done) {
  KQ_MAIN_THREAD_ONLY();
  if (!view_) {
    if (done) done({"webview not found", {}});
    return;
  }
  auto callback = std::make_shared<std::function<void(ScriptResult)>>(std::move(done));
  [view_ callAsyncJavaScript:to_ns(body)
      arguments:@{}
      inFrame:nil
      inContentWorld:[WKContentWorld pageWorld]
      completionHandler:^(id result, NSError* error) {
        ScriptResult out;
        if (error != nil) {
          out.error = script_error(error);
          if (!out.error) out.json = "null";
        } else if (result == nil || result == [NSNull null]) {
          out.json = "null";
        } else if (![NSJSONSerialization isValidJSONObject:@[ result ]]) {
          // A date, NaN or an infinity: the serializer would raise rather than fail.
          out.error = "the script's result cannot be written as JSON";
        } else {
          NSError* failure = nil;
          NSData* json = [NSJSONSerialization dataWithJSONObject:result
                                                         options:NSJSONWritingFragmentsAllowed
                                                           error:&failure];
          if (json == nil) {
            out.error = from_ns(failure.localizedDescription);
          } else {
            out.json.assign(static_cast<const char*>(json.bytes), json.length);
          }
        }
        if (*callback) (*callback)(std::move(out));
      }];
}

void CocoaWebview::call_function(const std::string& body, std::vector<ScriptArgument> arguments) {
  KQ_MAIN_THREAD_ONLY();
  if (!view_) return;
  NSMutableDictionary<NSString*, id>* values =
      [NSMutableDictionary dictionaryWithCapacity:arguments.size()];
  for (const ScriptArgument& argument : arguments) {
    id value = nil;
    if (const double* number = std::get_if<double>(&argument.value)) {
      value = @(*number);
    } else {
      value = to_ns(std::get<std::string>(argument.value));
    }
    values[to_ns(argument.name)] = value;
  }
  [view_ callAsyncJavaScript:to_ns(body)
                   arguments:values
                     inFrame:nil
              inContentWorld:[WKContentWorld pageWorld]
           completionHandler:nil];
}

void CocoaWebview::execute_editing_command(const std::string& command) {
  KQ_MAIN_THREAD_ONLY();
  if (!view_) return;
  SEL action = nullptr;
  if (command == "Cut") action = @selector(cut:);
  if (command == "Copy") action = @selector(copy:);
  if (command == "Paste") action = @selector(paste:);
  if (command == "SelectAll") action = @selector(selectAll:);
  if (command == "Undo") action = @selector(undo:);
  if (command == "Redo") action = @selector(redo:);
  // Along the responder chain from the web view: undo and redo are the window's.
  if (action != nullptr) [view_ tryToPerform:action with:nil];
}

PhysicalPosition CocoaWebview::position() const {
  KQ_MAIN_THREAD_ONLY();
  // The web view is the window's content view: it starts at the content area's corner.
  return {};
}

PhysicalSize CocoaWebview::size() const {
  KQ_MAIN_THREAD_ONLY();
  if (!view_) return {};
  const double scale = view_.window != nil ? view_.window.backingScaleFactor : 1;
  return to_physical(LogicalSize{NSWidth(view_.bounds), NSHeight(view_.bounds)}, scale);
}

void CocoaWebview::set_visible(bool visible) {
  KQ_MAIN_THREAD_ONLY();
  if (view_) view_.hidden = !visible;
}

void CocoaWebview::focus() {
  KQ_MAIN_THREAD_ONLY();
  if (view_) [window_.ns_window() makeFirstResponder:view_];
}

void CocoaWebview::set_zoom(double factor) {
  KQ_MAIN_THREAD_ONLY();
  if (view_) view_.pageZoom = factor;
}

void CocoaWebview::request_permission(const std::string& origin, PermissionKind kind,
                                      std::function<void(bool allowed)> done) {
  KQ_MAIN_THREAD_ONLY();
  const std::shared_ptr<PermissionAnswers> answers = platform_.permission_answers(desc_.incognito);
  if (answers->request(origin, kind, std::move(done)) != PermissionAnswers::Next::Ask) return;
  // The program's own question, as on Linux: Deny first, and Escape is Deny.
  NSAlert* alert = [[NSAlert alloc] init];
  alert.messageText = to_ns(permission_prompt(origin, kind));
  alert.informativeText = @"Your answer is kept for this site until you clear the browsing data.";
  NSButton* deny = [alert addButtonWithTitle:@"Deny"];
  [alert addButtonWithTitle:@"Allow"];
  deny.keyEquivalent = @"\033";
  show_dialog(alert, view_ != nil ? view_.window : nil, ^(NSModalResponse returnCode) {
    answers->answer(origin, kind, returnCode == NSAlertSecondButtonReturn);
  });
}

void CocoaWebview::clear_browsing_data(std::function<void()> done) {
  KQ_MAIN_THREAD_ONLY();
  platform_.permission_answers(desc_.incognito)->clear();
  if (!view_) return done();
  auto then = std::make_shared<std::function<void()>>(std::move(done));
  [view_.configuration.websiteDataStore removeDataOfTypes:[WKWebsiteDataStore allWebsiteDataTypes]
                                            modifiedSince:[NSDate distantPast]
                                        completionHandler:^{
                                          (*then)();
                                        }];
}

void CocoaWebview::print() {
  KQ_MAIN_THREAD_ONLY();
  if (!view_) return;
  NSPrintOperation* operation = [view_ printOperationWithPrintInfo:[NSPrintInfo sharedPrintInfo]];
  operation.view.frame = view_.bounds;
  [operation runOperationModalForWindow:window_.ns_window()
                               delegate:nil
                         didRunSelector:nullptr
                            contextInfo:nullptr];
}

void CocoaWebview::did_receive_message(WKScriptMessage* message) {
  // Only the relay of the main frame posts here, one string (read_relay_post); the sender's
  // address is WebKit's record of the frame, not anything the page wrote.
  if (!desc_.on_message || !message.frameInfo.mainFrame) return;
  if (![message.body isKindOfClass:[NSString class]]) return;
  auto storage = std::make_shared<std::string>(from_ns(message.body));
  std::optional<kq::PostedMessage> posted = kq::read_relay_post(*storage, storage);
  if (!posted) return;
  posted->url = from_ns(message.frameInfo.request.URL.absoluteString);
  desc_.on_message(std::move(*posted));
}

void CocoaWebview::did_commit(bool finished) {
  if (finished) {
    retry_.finished();
  } else {
    // WKWebView reports the commits of the main frame alone, and none for a same-document change.
    ++committed_documents_;
    committed_url_ = url();
    retry_.committed();
  }
  if (desc_.on_page_load) desc_.on_page_load(finished, url());
}

void CocoaWebview::did_fail(NSURL* url, NSError* error) {
  // A navigation the policy stopped, or one cancelled by the next, is no failure to show.
  if ([error.domain isEqualToString:NSURLErrorDomain] && error.code == NSURLErrorCancelled) return;
  if ([error.domain isEqualToString:kWebKitErrorDomain] &&
      error.code == kFrameLoadInterruptedByPolicyChange)
    return;
  if (!view_ || url == nil) return;
  const bool url_error = [error.domain isEqualToString:NSURLErrorDomain];
  const bool offline = url_error && (error.code == NSURLErrorNotConnectedToInternet ||
                                     error.code == NSURLErrorCannotFindHost ||
                                     error.code == NSURLErrorDNSLookupFailed);
  // WebKit's default trust evaluation refused the server's certificate; nothing of it was shown.
  const bool untrusted = url_error && (error.code == NSURLErrorServerCertificateUntrusted ||
                                       error.code == NSURLErrorServerCertificateHasUnknownRoot ||
                                       error.code == NSURLErrorServerCertificateHasBadDate ||
                                       error.code == NSURLErrorServerCertificateNotYetValid);
  // The offline page may stand in for the page shown (see OfflineRetry).
  retry_.load_failed(from_ns(url.absoluteString),
                     offline     ? OfflineReason::NoConnection
                     : untrusted ? OfflineReason::Untrusted
                                 : OfflineReason::Unreachable,
                     committed_url_);
}

void CocoaWebview::process_ended() {
  retry_.process_ended(CrashReloads::Clock::now(), url().empty() ? desc_.url : url());
}

void CocoaWebview::pressed(bool repeat) {
  // A key held down is one press for what a press may hand off.
  if (!repeat) ++input_;
  retry_.pressed();
}

// The own page is the failed address's content, as on Linux: the view shows that address (and
// url() reports it), so the next failure of a retry is a failure of the page shown and the retry
// goes on, and the page has no more rights than the product's page.
void CocoaWebview::show_own_page(OfflineReason reason, const std::string& url) {
  if (!view_) return;
  NSString* html = to_ns(offline_page(reason, url));
  NSURL* address = [NSURL URLWithString:to_ns(url)];
  if (address == nil) {
    // Not an address: the page has an opaque origin, and so no command access.
    [view_ loadHTMLString:html baseURL:nil];
  } else if (@available(macOS 12.0, *)) {
    [view_ loadSimulatedRequest:[NSURLRequest requestWithURL:address] responseHTMLString:html];
  } else {
    [view_ loadHTMLString:html baseURL:address];
  }
}

// WebKit reloads the page committed last; a process that ended before the first page committed
// leaves nothing to reload, and the first page loads again instead (a blank window otherwise).
void CocoaWebview::reload_after_crash() {
  if (!view_) return;
  if (committed_url_.empty()) {
    load_url(desc_.url);
  } else {
    [view_ reload];
  }
}

void CocoaWebview::start_retry_timer(std::chrono::seconds delay) {
  std::weak_ptr<CocoaWebview> weak = weak_from_this();
  retry_timer_ = [NSTimer scheduledTimerWithTimeInterval:static_cast<NSTimeInterval>(delay.count())
                                                 repeats:NO
                                                   block:^(NSTimer* timer) {
                                                     (void)timer;
                                                     if (auto webview = weak.lock()) {
                                                       webview->retry_timer_ = nil;
                                                       webview->retry_.timer_fired();
                                                     }
                                                   }];
}

void CocoaWebview::cancel_retry_timer() {
  [retry_timer_ invalidate];
  retry_timer_ = nil;
}

bool CocoaWebview::on_drag(DragEvent::Kind kind, id<NSDraggingInfo> info) {
  if (!desc_.on_drag || !view_) return false;
  if (kind == DragEvent::Kind::Enter) {
    drag_has_files_ = false;
    drag_dropped_ = false;
  }
  std::vector<std::string> paths;
  if (kind == DragEvent::Kind::Enter || kind == DragEvent::Kind::Drop) {
    NSArray<NSURL*>* urls =
        [info.draggingPasteboard readObjectsForClasses:@[ [NSURL class] ]
                                               options:@{
                                                 NSPasteboardURLReadingFileURLsOnlyKey : @(YES)
                                               }];
    for (NSURL* url in urls) paths.push_back(from_ns(url.path));
    if (kind == DragEvent::Kind::Enter) drag_has_files_ = !paths.empty();
  }
  // A drag without files is the page's.
  if (!drag_has_files_) return false;
  if (kind == DragEvent::Kind::Leave && drag_dropped_) return true;
  if (kind == DragEvent::Kind::Drop) drag_dropped_ = true;
  // Positions go to the host from the web view's top-left corner, in device pixels.
  const NSPoint at = [view_ convertPoint:info.draggingLocation fromView:nil];
  const double scale = view_.window != nil ? view_.window.backingScaleFactor : 1;
  const auto [x, y] =
      view_point_in_device_pixels(at.x, at.y, NSHeight(view_.bounds), [view_ isFlipped], scale);
  desc_.on_drag({kind, std::move(paths), x, y});
  return true;
}

}  // namespace kq::native::cocoa
