// Custom URL schemes: the WKURLSchemeHandler that hands their requests to the web view's
// handlers, and finishes them on the main thread through OnceSchemeResponder.
#pragma once

#import <WebKit/WebKit.h>

#include <memory>

#include "native/platform.hpp"

namespace kq::native::cocoa {
class CocoaWebview;
}  // namespace kq::native::cocoa

@interface KQSchemeHandler : NSObject <WKURLSchemeHandler>
- (instancetype)initWithWebview:(std::weak_ptr<kq::native::cocoa::CocoaWebview>)webview;
// Forgets the web view: requests from now on fail, and answers are dropped.
- (void)detach;
// Whether WebKit has started the task and not stopped it: only such a task may be answered.
- (BOOL)isRunning:(id<WKURLSchemeTask>)task;
// On the main thread, for a running task: answer or fail it.
- (void)finishTask:(id<WKURLSchemeTask>)task withResponse:(kq::http::Response&)response;
- (void)failTask:(id<WKURLSchemeTask>)task code:(NSInteger)code;
@end
