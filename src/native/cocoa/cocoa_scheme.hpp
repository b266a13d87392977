// Custom URL schemes: the WKURLSchemeHandler that hands their requests to the web view's
// handlers, and finishes them on the main thread.
#pragma once

#import <WebKit/WebKit.h>

#include <atomic>
#include <memory>

#include "native/platform.hpp"

@class KQSchemeHandler;

namespace kq::native::cocoa {

class CocoaPlatform;
class CocoaWebview;

// Answers one scheme task. Callable once, from any thread; the answer is finished on the main
// thread, and dropped when WebKit has stopped the task. Never answered, the task fails.
class CocoaSchemeResponder final : public SchemeResponder {
 public:
  CocoaSchemeResponder(CocoaPlatform& platform, KQSchemeHandler* handler, id<WKURLSchemeTask> task);
  ~CocoaSchemeResponder() override;
  void respond(http::Response response) override;

 private:
  CocoaPlatform& platform_;
  KQSchemeHandler* handler_;
  id<WKURLSchemeTask> task_;
  std::atomic<bool> done_{false};
};

}  // namespace kq::native::cocoa

@interface KQSchemeHandler : NSObject <WKURLSchemeHandler>
- (instancetype)initWithWebview:(std::weak_ptr<kq::native::cocoa::CocoaWebview>)webview;
// Forgets the web view: requests from now on fail, and answers are dropped.
- (void)detach;
// On the main thread: answer or fail a task WebKit has not stopped; nothing otherwise.
- (void)finishTask:(id<WKURLSchemeTask>)task withResponse:(kq::http::Response&)response;
- (void)failTask:(id<WKURLSchemeTask>)task code:(NSInteger)code;
@end
