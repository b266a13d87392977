// COMPILE-TIME STAND-IN, not WebKit. It lets the macOS backend (src/native/cocoa/) be compiled and
// type-checked on Linux against GNUstep's AppKit headers, where no WebKit framework exists. It
// declares only the classes, protocols, methods and constants the backend uses, with the
// signatures of Apple's public WebKit documentation (macOS 11 SDK and later), and defines nothing:
// nothing built with it can link or run. On a Mac the real <WebKit/WebKit.h> is used instead and
// this folder is not on the include path.
#pragma once

#import <AppKit/AppKit.h>

// Until the matching NS_ASSUME_NONNULL_END, a plain object pointer counts as never nil, so the
// exceptions are spelled out one by one: nullable or _Nullable where nil has a meaning,
// null_unspecified where nothing is promised, null_resettable where only the setter takes nil.
// Dropping one of these marks changes which nil checks and warnings the backend gets when it is
// type-checked.
NS_ASSUME_NONNULL_BEGIN

@class WKWebView;
@class WKFrameInfo;

// --- Errors --------------------------------------------------------------------------------

FOUNDATION_EXPORT NSString* const WKErrorDomain;

typedef NS_ENUM(NSInteger, WKErrorCode) {
  // Counting starts at 1 and the rest follow on, so an exception thrown by a script is 4 and an
  // unsupported result type is 5. Other error domains use the same small integers: compare the
  // domain with WKErrorDomain before reading a code as one of these.
  WKErrorUnknown = 1,
  WKErrorWebContentProcessTerminated,
  WKErrorWebViewInvalidated,
  WKErrorJavaScriptExceptionOccurred,
  WKErrorJavaScriptResultTypeIsUnsupported
};

// --- Data stores, preferences, content worlds -----------------------------------------------

@interface WKWebsiteDataStore : NSObject
+ (WKWebsiteDataStore*)defaultDataStore;
+ (WKWebsiteDataStore*)nonPersistentDataStore;
+ (NSSet<NSString*>*)allWebsiteDataTypes;
- (void)removeDataOfTypes:(NSSet<NSString*>*)dataTypes
            modifiedSince:(NSDate*)date
        completionHandler:(void (^)(void))completionHandler;
@end

@interface WKSecurityOrigin : NSObject
@property(nonatomic, readonly, copy) NSString* protocol;
@property(nonatomic, readonly, copy) NSString* host;
// Reads 0 when the origin uses its scheme's default port, so https on 443 gives 0 and not 443.
// Code that rebuilds an origin as text has to leave the port out in that case.
@property(nonatomic, readonly) NSInteger port;
@end

typedef NS_ENUM(NSInteger, WKPermissionDecision) {
  // Prompt is 0, so a decision left at zero asks the person and grants nothing; Grant is 1 and
  // Deny is 2.
  WKPermissionDecisionPrompt,
  WKPermissionDecisionGrant,
  WKPermissionDecisionDeny,
} API_AVAILABLE(macos(12.0));

typedef NS_ENUM(NSInteger, WKMediaCaptureType) {
  // These are separate values and not bits: camera is 0, microphone 1, both together 2. Compare
  // with == or a switch; a test with & would miss the camera (0) and find no microphone in the
  // combined value (2 & 1 is 0).
  WKMediaCaptureTypeCamera,
  WKMediaCaptureTypeMicrophone,
  WKMediaCaptureTypeCameraAndMicrophone,
} API_AVAILABLE(macos(12.0));

@interface WKPreferences : NSObject
@property(nonatomic) BOOL tabFocusesLinks;
// The getter is isElementFullscreenEnabled but the setter keeps the plain name,
// setElementFullscreenEnabled:. The property is newer than macOS 11, so a program that also runs
// there needs an @available check around it; the selector does not exist on the older system.
@property(nonatomic, getter=isElementFullscreenEnabled)
    BOOL elementFullscreenEnabled API_AVAILABLE(macos(12.3));
@end

@interface WKWebpagePreferences : NSObject
@property(nonatomic) BOOL allowsContentJavaScript;
@end

@interface WKContentWorld : NSObject
@property(class, nonatomic, readonly) WKContentWorld* pageWorld;
+ (WKContentWorld*)worldWithName:(NSString*)name;
@end

typedef NS_OPTIONS(NSUInteger, WKAudiovisualMediaTypes) {
  // Here the values are bits: audio is 1, video is 2, and both are 3. All has every bit set and so
  // is not equal to 3; test for a kind of media with & and not with ==.
  WKAudiovisualMediaTypeNone = 0,
  WKAudiovisualMediaTypeAudio = 1 << 0,
  WKAudiovisualMediaTypeVideo = 1 << 1,
  WKAudiovisualMediaTypeAll = NSUIntegerMax
};

// --- User scripts and script messages --------------------------------------------------------

typedef NS_ENUM(NSInteger, WKUserScriptInjectionTime) {
  // At document start (0) the script runs before the page's own scripts, which is what a script
  // needs if the page is to find its objects in place. At document end (1) the page's own inline
  // scripts have already run.
  WKUserScriptInjectionTimeAtDocumentStart,
  WKUserScriptInjectionTimeAtDocumentEnd
};

// Source, time, frames and world are given once, at creation, and there is no setter for them: a
// changed script means a new object. The shorter initialiser puts the script in the page's own
// world, where it shares globals with the page; a named world sees the same DOM but keeps its own
// globals.
@interface WKUserScript : NSObject <NSCopying>
- (instancetype)initWithSource:(NSString*)source
                 injectionTime:(WKUserScriptInjectionTime)injectionTime
              forMainFrameOnly:(BOOL)forMainFrameOnly;
- (instancetype)initWithSource:(NSString*)source
                 injectionTime:(WKUserScriptInjectionTime)injectionTime
              forMainFrameOnly:(BOOL)forMainFrameOnly
                inContentWorld:(WKContentWorld*)contentWorld;
@end

@interface WKFrameInfo : NSObject <NSCopying>
@property(nonatomic, readonly, getter=isMainFrame) BOOL mainFrame;
@property(nonatomic, readonly, copy) NSURLRequest* request;
@end

@interface WKScriptMessage : NSObject
@property(nonatomic, readonly, copy) id body;
// The sender may be an embedded frame as well as the page itself. A handler meant for the page
// alone has to look at mainFrame here, since the message's name and body do not tell the two
// apart.
@property(nonatomic, readonly, copy) WKFrameInfo* frameInfo;
@property(nonatomic, readonly, copy) NSString* name;
@property(nonatomic, readonly) WKContentWorld* world;
@end

@class WKUserContentController;

// The content controller holds its handlers strongly. If a handler also owns the web view, view,
// configuration, controller and handler keep each other alive until removeAllScriptMessageHandlers
// breaks the ring.
@protocol WKScriptMessageHandler <NSObject>
@required
- (void)userContentController:(WKUserContentController*)userContentController
      didReceiveScriptMessage:(WKScriptMessage*)message;
@end

// --- Content rule lists ----------------------------------------------------------------------

@interface WKContentRuleList : NSObject
@property(nonatomic, readonly, copy) NSString* identifier;
@end

@interface WKContentRuleListStore : NSObject
+ (instancetype)defaultStore;
- (void)compileContentRuleListForIdentifier:(NSString*)identifier
                     encodedContentRuleList:(NSString*)encodedContentRuleList
                          completionHandler:(void (^)(WKContentRuleList*, NSError*))completionHandler;
- (void)lookUpContentRuleListForIdentifier:(NSString*)identifier
                         completionHandler:(void (^)(WKContentRuleList*, NSError*))completionHandler;
@end

@interface WKUserContentController : NSObject <NSSecureCoding>
- (void)addUserScript:(WKUserScript*)userScript;
- (void)addContentRuleList:(WKContentRuleList*)contentRuleList;
- (void)addScriptMessageHandler:(id<WKScriptMessageHandler>)scriptMessageHandler
                   contentWorld:(WKContentWorld*)world
                           name:(NSString*)name;
- (void)removeAllScriptMessageHandlers;
@end

// --- Custom URL schemes ----------------------------------------------------------------------

@protocol WKURLSchemeTask <NSObject>
@property(nonatomic, readonly, copy) NSURLRequest* request;
- (void)didReceiveResponse:(NSURLResponse*)response;
- (void)didReceiveData:(NSData*)data;
- (void)didFinish;
- (void)didFailWithError:(NSError*)error;
// The order matters: a response first, then the data in as many pieces as wanted, then one finish
// or one failure. A call out of this order, or after the end, raises an exception.
@end

@protocol WKURLSchemeHandler <NSObject>
- (void)webView:(WKWebView*)webView startURLSchemeTask:(id<WKURLSchemeTask>)urlSchemeTask;
- (void)webView:(WKWebView*)webView stopURLSchemeTask:(id<WKURLSchemeTask>)urlSchemeTask;
// Once stop has been called for a task, nothing more may be sent to it, or WebKit raises an
// exception. A handler that answers later, from other work, therefore has to remember which tasks
// are still open.
@end

// --- Configuration ---------------------------------------------------------------------------

@interface WKWebViewConfiguration : NSObject <NSSecureCoding, NSCopying>
@property(nonatomic, strong) WKWebsiteDataStore* websiteDataStore;
// The web view copies its configuration when it is created, so replacing a property afterwards
// does not reach that view. The copy still refers to the same content controller, which is why
// scripts, rule lists and message handlers can be added through it later.
@property(nonatomic, strong) WKUserContentController* userContentController;
@property(nonatomic, strong) WKPreferences* preferences;
// Assigning nil brings back the default preferences, so reading the property does not give nil.
@property(null_resettable, nonatomic, copy) WKWebpagePreferences* defaultWebpagePreferences;
@property(nonatomic) WKAudiovisualMediaTypes mediaTypesRequiringUserActionForPlayback;
- (void)setURLSchemeHandler:(nullable id<WKURLSchemeHandler>)urlSchemeHandler
               forURLScheme:(NSString*)urlScheme;
// A scheme handler has to be set before the view is created from this configuration. Schemes
// WebKit handles itself, such as https, are refused with an exception, as is a second handler for
// the same scheme.
@end

// --- Navigation ------------------------------------------------------------------------------

@interface WKNavigation : NSObject
@end

typedef NS_ENUM(NSInteger, WKNavigationActionPolicy) {
  // Cancel is 0, so a policy left at zero stops the navigation. The response policies below use
  // the same numbers in a type of their own.
  WKNavigationActionPolicyCancel,
  WKNavigationActionPolicyAllow,
  WKNavigationActionPolicyDownload
};

typedef NS_ENUM(NSInteger, WKNavigationResponsePolicy) {
  WKNavigationResponsePolicyCancel,
  WKNavigationResponsePolicyAllow,
  WKNavigationResponsePolicyDownload
};

typedef NS_ENUM(NSInteger, WKNavigationType) {
  // The named causes run from 0 to 4, and Other is -1: a value used as an array index has to be
  // checked for it first.
  WKNavigationTypeLinkActivated,
  WKNavigationTypeFormSubmitted,
  WKNavigationTypeBackForward,
  WKNavigationTypeReload,
  WKNavigationTypeFormResubmitted,
  WKNavigationTypeOther = -1
};

@interface WKNavigationAction : NSObject
@property(nonatomic, readonly) WKNavigationType navigationType;
@property(nonatomic, readonly, copy) NSURLRequest* request;
@property(nonatomic, readonly) BOOL shouldPerformDownload API_AVAILABLE(macos(11.3));
@end

@interface WKNavigationResponse : NSObject
@property(nonatomic, readonly, getter=isForMainFrame) BOOL forMainFrame;
@property(nonatomic, readonly, copy) NSURLResponse* response;
// NO means WebKit cannot display this type of content itself, so allowing the response shows
// nothing useful; such a response is a candidate for the download policy.
@property(nonatomic, readonly) BOOL canShowMIMEType;
@end

@interface WKWindowFeatures : NSObject
@end

@interface WKOpenPanelParameters : NSObject
@property(nonatomic, readonly) BOOL allowsDirectories;
@property(nonatomic, readonly) BOOL allowsMultipleSelection;
@end

@protocol WKNavigationDelegate <NSObject>
@optional
- (void)webView:(WKWebView*)webView
    decidePolicyForNavigationAction:(WKNavigationAction*)navigationAction
                    decisionHandler:(void (^)(WKNavigationActionPolicy))decisionHandler;
- (void)webView:(WKWebView*)webView
    decidePolicyForNavigationResponse:(WKNavigationResponse*)navigationResponse
                      decisionHandler:(void (^)(WKNavigationResponsePolicy))decisionHandler;
- (void)webView:(WKWebView*)webView didCommitNavigation:(null_unspecified WKNavigation*)navigation;
- (void)webView:(WKWebView*)webView didFinishNavigation:(null_unspecified WKNavigation*)navigation;
- (void)webView:(WKWebView*)webView
    didFailProvisionalNavigation:(null_unspecified WKNavigation*)navigation
                       withError:(NSError*)error;
- (void)webView:(WKWebView*)webView
    didFailNavigation:(null_unspecified WKNavigation*)navigation
            withError:(NSError*)error;
- (void)webViewWebContentProcessDidTerminate:(WKWebView*)webView;
- (void)webView:(WKWebView*)webView
    didReceiveAuthenticationChallenge:(NSURLAuthenticationChallenge*)challenge
                    completionHandler:
                        (void (^)(NSURLSessionAuthChallengeDisposition disposition,
                                  NSURLCredential* _Nullable credential))completionHandler;
// As the methods are optional, WebKit asks whether the delegate implements each and otherwise
// takes its own default. A handler block passed to one that is implemented must be called exactly
// once on every path, early returns included; WebKit raises an exception when it is dropped or
// called twice. The call may come later, after the method has returned.
@end

@protocol WKUIDelegate <NSObject>
@optional
- (nullable WKWebView*)webView:(WKWebView*)webView
    createWebViewWithConfiguration:(WKWebViewConfiguration*)configuration
               forNavigationAction:(WKNavigationAction*)navigationAction
                    windowFeatures:(WKWindowFeatures*)windowFeatures;
- (void)webView:(WKWebView*)webView
    runJavaScriptAlertPanelWithMessage:(NSString*)message
                      initiatedByFrame:(WKFrameInfo*)frame
                     completionHandler:(void (^)(void))completionHandler;
- (void)webView:(WKWebView*)webView
    runJavaScriptConfirmPanelWithMessage:(NSString*)message
                        initiatedByFrame:(WKFrameInfo*)frame
                       completionHandler:(void (^)(BOOL result))completionHandler;
- (void)webView:(WKWebView*)webView
    runJavaScriptTextInputPanelWithPrompt:(NSString*)prompt
                              defaultText:(nullable NSString*)defaultText
                         initiatedByFrame:(WKFrameInfo*)frame
                        completionHandler:(void (^)(NSString* _Nullable result))completionHandler;
- (void)webView:(WKWebView*)webView
    runOpenPanelWithParameters:(WKOpenPanelParameters*)parameters
              initiatedByFrame:(WKFrameInfo*)frame
             completionHandler:(void (^)(NSArray<NSURL*>* _Nullable URLs))completionHandler;
// macOS 12 and later (the SDK marks it; a delegate method, which only that system calls).
- (void)webView:(WKWebView*)webView
    requestMediaCapturePermissionForOrigin:(WKSecurityOrigin*)origin
                          initiatedByFrame:(WKFrameInfo*)frame
                                      type:(WKMediaCaptureType)type
                           decisionHandler:(void (^)(WKPermissionDecision))decisionHandler;
// Nil carries the answer in several of these: no new view for a page's window.open, a cancelled
// text prompt (an empty string is an accepted, empty one), and a cancelled file choice. A view
// that is returned must be created with the configuration passed in, or WebKit raises an
// exception.
@end

// --- The web view ----------------------------------------------------------------------------

@interface WKWebView : NSView
@property(nonatomic, readonly, copy) WKWebViewConfiguration* configuration;
// Both delegates are weak: the view does not keep them alive, and the property turns nil when its
// delegate goes. Something else has to own them for as long as the view is in use.
@property(nullable, nonatomic, weak) id<WKNavigationDelegate> navigationDelegate;
@property(nullable, nonatomic, weak) id<WKUIDelegate> UIDelegate;
@property(nullable, nonatomic, readonly, copy) NSURL* URL;
@property(nonatomic) BOOL allowsBackForwardNavigationGestures;
@property(nonatomic) BOOL allowsLinkPreview;
@property(nullable, nonatomic, copy) NSString* customUserAgent;
// A factor, not a percentage: 1.0 is the normal size and 1.5 is 150 %.
@property(nonatomic) CGFloat pageZoom;
- (instancetype)initWithFrame:(CGRect)frame
                configuration:(WKWebViewConfiguration*)configuration NS_DESIGNATED_INITIALIZER;
- (nullable WKNavigation*)loadRequest:(NSURLRequest*)request;
- (nullable WKNavigation*)loadHTMLString:(NSString*)string baseURL:(nullable NSURL*)baseURL;
- (nullable WKNavigation*)loadSimulatedRequest:(NSURLRequest*)request
                            responseHTMLString:(NSString*)responseHTMLString
    API_AVAILABLE(macos(12.0));
- (nullable WKNavigation*)reload;
- (void)stopLoading;
- (void)evaluateJavaScript:(NSString*)javaScriptString
         completionHandler:
             (void (^_Nullable)(_Nullable id, NSError* _Nullable error))completionHandler;
- (void)evaluateJavaScript:(NSString*)javaScriptString
                   inFrame:(nullable WKFrameInfo*)frame
            inContentWorld:(WKContentWorld*)contentWorld
         completionHandler:
             (void (^_Nullable)(_Nullable id result, NSError* _Nullable error))completionHandler
    API_AVAILABLE(macos(11.0));
- (void)callAsyncJavaScript:(NSString*)functionBody
                  arguments:(nullable NSDictionary<NSString*, id>*)arguments
                    inFrame:(nullable WKFrameInfo*)frame
             inContentWorld:(WKContentWorld*)contentWorld
          completionHandler:
              (void (^_Nullable)(_Nullable id result, NSError* _Nullable error))completionHandler;
- (NSPrintOperation*)printOperationWithPrintInfo:(NSPrintInfo*)printInfo;
// callAsyncJavaScript takes the body of a function: its result comes from a return statement, a
// returned promise is waited for, and the keys of the arguments become local variables.
// evaluateJavaScript takes a script and gives the value of its last expression. Passing values as
// arguments avoids quoting them into source text.
@end

NS_ASSUME_NONNULL_END
