// Force-included into every file of the macOS check, before anything else (clang -include).
// It is not part of the backend and never used on a Mac.
//
// GNUstep's AppKit 0.29 stands in for the macOS SDK here. It lacks the names that AppKit gained
// after macOS 10.12 or so, which the backend uses as the SDK documents them; they are declared
// below as extensions of GNUstep's classes, with Apple's documented signatures and values, so
// that the compiler checks every use of them. Nothing is defined: the check compiles, it does
// not link.
#pragma once

#import <AppKit/AppKit.h>
#import <Foundation/Foundation.h>

NS_ASSUME_NONNULL_BEGIN

// --- Availability marks of the SDK's headers (the stand-in WebKit header writes them too) ------
#ifndef API_AVAILABLE
#define API_AVAILABLE(...)
#endif

// --- Core Graphics names AppKit's API is written with -----------------------------------------
typedef NSRect CGRect;

// --- Foundation -------------------------------------------------------------------------------
typedef NSString* NSKeyValueChangeKey;

// NSURLSession's answer to an authentication challenge, which GNUstep declares only where it was
// built with its URL session.
#if !GS_HAVE_NSURLSESSION
typedef NS_ENUM(NSInteger, NSURLSessionAuthChallengeDisposition) {
  NSURLSessionAuthChallengeUseCredential = 0,
  NSURLSessionAuthChallengePerformDefaultHandling = 1,
  NSURLSessionAuthChallengeCancelAuthenticationChallenge = 2,
  NSURLSessionAuthChallengeRejectProtectionSpace = 3
};
#endif

// NSJSONWritingOptions (macOS 10.15).
static const NSJSONWritingOptions NSJSONWritingFragmentsAllowed = (NSJSONWritingOptions)(1UL << 2);

// --- Apple events (Foundation's NSAppleEventManager; the codes are the Apple Event Manager's,
// which AppKit's headers bring in from CoreServices) -------------------------------------------
typedef uint32_t AEEventClass;
typedef uint32_t AEEventID;
enum { kCoreEventClass = 0x61657674 /* 'aevt' */ };
enum { kAEQuitApplication = 0x71756974 /* 'quit' */ };
typedef const struct __NSAppleEventManagerSuspension* NSAppleEventManagerSuspensionID;

@interface NSAppleEventManager (MacOSSDK)
+ (NSAppleEventManager*)sharedAppleEventManager;
- (void)setEventHandler:(id)handler
            andSelector:(SEL)handleEventSelector
          forEventClass:(AEEventClass)eventClass
             andEventID:(AEEventID)eventID;
- (nullable NSAppleEventManagerSuspensionID)suspendCurrentAppleEvent;
- (void)resumeWithSuspensionID:(NSAppleEventManagerSuspensionID)suspensionID;
@end

// --- NSApplication ----------------------------------------------------------------------------
// NSApplicationActivationPolicy: GNUstep has it (NSRunningApplication.h).
typedef NSString* NSAboutPanelOptionKey;
APPKIT_EXPORT NSAboutPanelOptionKey const NSAboutPanelOptionApplicationName;
APPKIT_EXPORT NSAboutPanelOptionKey const NSAboutPanelOptionApplicationVersion;

@interface NSApplication (MacOSSDK)
@property(nullable, strong) NSMenu* helpMenu;
@property(readonly, strong) NSAppearance* effectiveAppearance;
- (BOOL)setActivationPolicy:(NSApplicationActivationPolicy)activationPolicy;
- (void)orderFrontStandardAboutPanelWithOptions:(NSDictionary<NSAboutPanelOptionKey, id>*)options;
@property(readonly, strong) NSDockTile* dockTile;
- (void)activate API_AVAILABLE(macos(14.0));
@end

// --- Events -----------------------------------------------------------------------------------
static const NSEventType NSEventTypeApplicationDefined = NSApplicationDefined;
static const NSEventType NSEventTypeLeftMouseDown = NSLeftMouseDown;
static const NSEventType NSEventTypeLeftMouseUp = NSLeftMouseUp;
static const NSEventMask NSEventMaskLeftMouseDown = NSLeftMouseDownMask;
static const NSEventMask NSEventMaskLeftMouseUp = NSLeftMouseUpMask;

@interface NSEvent (MacOSSDK)
+ (nullable id)addLocalMonitorForEventsMatchingMask:(NSEventMask)mask
                                            handler:(NSEvent* _Nullable (^)(NSEvent* event))block;
+ (void)removeMonitor:(id)eventMonitor;
@end

// --- NSWindow ---------------------------------------------------------------------------------
// NSTitlebarSeparatorStyle and NSWindowStyleMaskFullScreen: GNUstep has them.
typedef NS_ENUM(NSInteger, NSWindowTabbingMode) {
  NSWindowTabbingModeAutomatic,
  NSWindowTabbingModePreferred,
  NSWindowTabbingModeDisallowed
};

typedef NS_ENUM(NSUInteger, NSWindowSharingType) {
  NSWindowSharingNone = 0,
  NSWindowSharingReadOnly = 1,
  NSWindowSharingReadWrite = 2
};

@interface NSWindow (MacOSSDK)
@property(class) BOOL allowsAutomaticWindowTabbing;
@property NSWindowStyleMask styleMask;
@property NSTitlebarSeparatorStyle titlebarSeparatorStyle;
@property NSWindowTabbingMode tabbingMode;
@property(readonly, strong) NSAppearance* effectiveAppearance;
@property NSWindowSharingType sharingType;
- (void)toggleFullScreen:(nullable id)sender;
- (void)endSheet:(NSWindow*)sheetWindow returnCode:(NSModalResponse)returnCode;
- (void)performWindowDragWithEvent:(NSEvent*)event;
@end

// --- Menus ------------------------------------------------------------------------------------
@protocol NSMenuItemValidation <NSObject>
- (BOOL)validateMenuItem:(NSMenuItem*)menuItem;
@end

@interface NSMenuItem (MacOSSDK)
+ (NSMenuItem*)separatorItem;
@end

@interface NSMenu (MacOSSDK)
- (BOOL)popUpMenuPositioningItem:(nullable NSMenuItem*)item
                      atLocation:(NSPoint)location
                          inView:(nullable NSView*)view;
@end

// --- Progress indicators (the style's name of macOS 10.14) -----------------------------------
static const NSProgressIndicatorStyle NSProgressIndicatorStyleBar = NSProgressIndicatorBarStyle;

// --- Screens, images, alerts, pasteboards ------------------------------------------------------
@interface NSScreen (MacOSSDK)
@property(readonly, copy) NSString* localizedName;
@end

@interface NSTextField (MacOSSDK)
@property(nullable, copy) NSString* placeholderString;
@end

@interface NSImage (MacOSSDK)
+ (nullable NSImage*)imageWithSystemSymbolName:(NSString*)name
                      accessibilityDescription:(nullable NSString*)description;
@end

@interface NSAlert (MacOSSDK)
@property(nullable, strong) NSView* accessoryView;
- (void)beginSheetModalForWindow:(NSWindow*)sheetWindow
               completionHandler:(void (^_Nullable)(NSModalResponse returnCode))handler;
@end

typedef NSString* NSPasteboardReadingOptionKey;
APPKIT_EXPORT NSPasteboardReadingOptionKey const NSPasteboardURLReadingFileURLsOnlyKey;

@interface NSPasteboard (MacOSSDK)
- (nullable NSArray*)
    readObjectsForClasses:(NSArray<Class>*)classArray
                  options:(nullable NSDictionary<NSPasteboardReadingOptionKey, id>*)options;
@end

NS_ASSUME_NONNULL_END
