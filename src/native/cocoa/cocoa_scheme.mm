// Custom URL schemes: WKURLSchemeTask requests handed to the web view's handlers, answered on the
// main thread while the task is still running.
#include "native/cocoa/cocoa_scheme.hpp"

#include <utility>

#include "native/cocoa/cocoa_platform.hpp"
#include "native/cocoa/cocoa_text.hpp"
#include "native/cocoa/cocoa_webview.hpp"
#include "native/scheme_responder.hpp"

using kq::native::cocoa::CocoaWebview;

namespace kq::native::cocoa {
namespace {

// A task of a custom scheme as WebKit runs it, answered through OnceSchemeResponder. The handler
// and the task are let go of on the main thread: in release(), or, when the responder's work was
// dropped on another thread, in a block handed to the main queue.
class CocoaSchemeRequest final : public PendingSchemeRequest {
 public:
  CocoaSchemeRequest(KQSchemeHandler* handler, id<WKURLSchemeTask> task)
      : handler_(handler), task_(task) {}
  // Any thread.
  ~CocoaSchemeRequest() override {
    @autoreleasepool {
      if (task_ == nil && handler_ == nil) return;
      KQSchemeHandler* handler = handler_;
      id<WKURLSchemeTask> task = task_;
      [[NSOperationQueue mainQueue] addOperationWithBlock:^{
        (void)handler;
        (void)task;
      }];
    }
  }
  CocoaSchemeRequest(const CocoaSchemeRequest&) = delete;
  CocoaSchemeRequest& operator=(const CocoaSchemeRequest&) = delete;
  bool outstanding() const override { return [handler_ isRunning:task_]; }
  void finish(http::Response response) override {
    [handler_ finishTask:task_ withResponse:response];
  }
  void fail() override { [handler_ failTask:task_ code:NSURLErrorCancelled]; }
  void release() override {
    handler_ = nil;
    task_ = nil;
  }

 private:
  KQSchemeHandler* handler_;
  id<WKURLSchemeTask> task_;
};

}  // namespace
}  // namespace kq::native::cocoa

@implementation KQSchemeHandler {
  std::weak_ptr<CocoaWebview> _webview;
  // The tasks WebKit has started and not stopped: only those may be answered.
  NSHashTable<id<WKURLSchemeTask>>* _running;
}

- (instancetype)initWithWebview:(std::weak_ptr<CocoaWebview>)webview {
  if ((self = [super init])) {
    _webview = std::move(webview);
    _running = [NSHashTable weakObjectsHashTable];
  }
  return self;
}

- (void)detach {
  _webview.reset();
  [_running removeAllObjects];
}

- (BOOL)isRunning:(id<WKURLSchemeTask>)task {
  return [_running containsObject:task];
}

- (void)finishTask:(id<WKURLSchemeTask>)task withResponse:(kq::http::Response&)r {
  [_running removeObject:task];
  NSMutableDictionary<NSString*, NSString*>* headers = [NSMutableDictionary dictionary];
  for (const auto& [name, value] : r.headers) {
    NSString* key = kq::native::cocoa::to_ns(name);
    NSString* previous = headers[key];
    NSString* text = kq::native::cocoa::to_ns(value);
    headers[key] = previous != nil ? [NSString stringWithFormat:@"%@, %@", previous, text] : text;
  }
  NSHTTPURLResponse* response = [[NSHTTPURLResponse alloc] initWithURL:task.request.URL
                                                            statusCode:r.status
                                                           HTTPVersion:@"HTTP/1.1"
                                                          headerFields:headers];
  [task didReceiveResponse:response];
  [task didReceiveData:[NSData dataWithBytes:r.body.data() length:r.body.size()]];
  [task didFinish];
}

- (void)failTask:(id<WKURLSchemeTask>)task code:(NSInteger)code {
  [_running removeObject:task];
  [task didFailWithError:[NSError errorWithDomain:NSURLErrorDomain code:code userInfo:nil]];
}

- (void)webView:(WKWebView*)webView startURLSchemeTask:(id<WKURLSchemeTask>)urlSchemeTask {
  (void)webView;
  [_running addObject:urlSchemeTask];
  auto webview = _webview.lock();
  NSString* scheme = urlSchemeTask.request.URL.scheme.lowercaseString;
  const kq::native::SchemeHandler* handler = nullptr;
  if (webview) {
    auto it = webview->desc().schemes.find(kq::native::cocoa::from_ns(scheme));
    if (it != webview->desc().schemes.end() && it->second) handler = &it->second;
  }
  if (handler == nullptr) return [self failTask:urlSchemeTask code:NSURLErrorUnsupportedURL];

  NSURLRequest* request = urlSchemeTask.request;
  kq::http::Request r;
  r.method = kq::native::cocoa::from_ns(request.HTTPMethod);
  r.url = kq::native::cocoa::from_ns(request.URL.absoluteString);
  r.headers = kq::http::RequestHeaders(
      [request](std::string_view name) -> std::optional<std::string> {
        NSString* value = [request valueForHTTPHeaderField:kq::native::cocoa::to_ns(name)];
        return value != nil ? std::optional<std::string>(kq::native::cocoa::from_ns(value))
                            : std::nullopt;
      },
      [request] {
        kq::http::Headers all;
        NSDictionary<NSString*, NSString*>* fields = request.allHTTPHeaderFields;
        for (NSString* name in fields)
          all.add(kq::native::cocoa::from_ns(name), kq::native::cocoa::from_ns(fields[name]));
        return all;
      });
  // WebKit hands a scheme handler the body with the request, as data or, for some bodies, as a
  // stream; a stream is read once, when the body is first asked for, on the main thread.
  // The body is read wherever the dispatcher reads it: a large one in a task.
  auto body = std::make_shared<NSData*>(request.HTTPBody);
  NSInputStream* stream = request.HTTPBodyStream;
  auto load = [body, stream]() -> bool {
    if (*body != nil || stream == nil) return true;
    NSMutableData* data = [NSMutableData data];
    std::uint8_t buffer[16384];
    [stream open];
    NSInteger n = 0;
    while ((n = [stream read:buffer maxLength:sizeof buffer]) > 0)
      [data appendBytes:buffer length:static_cast<NSUInteger>(n)];
    [stream close];
    if (n < 0) return false;
    *body = data;
    return true;
  };
  r.body = kq::http::RequestBody(
      // Any thread.
      [body, load](std::size_t) -> std::optional<std::size_t> {
        @autoreleasepool {
          if (!load()) return std::nullopt;
          return (*body).length;
        }
      },
      // Any thread.
      [body, load]() -> std::optional<kq::Bytes> {
        @autoreleasepool {
          if (!load()) return std::nullopt;
          const auto* bytes = static_cast<const std::uint8_t*>((*body).bytes);
          return kq::Bytes(bytes, bytes + (*body).length);
        }
      });
  (*handler)(std::move(r),
             std::make_shared<kq::native::OnceSchemeResponder>(
                 webview->platform(),
                 std::make_shared<kq::native::cocoa::CocoaSchemeRequest>(self, urlSchemeTask)));
}

- (void)webView:(WKWebView*)webView stopURLSchemeTask:(id<WKURLSchemeTask>)urlSchemeTask {
  (void)webView;
  [_running removeObject:urlSchemeTask];
}

@end
