// Menus: NSMenu from the menu model, the predefined items' AppKit actions, key equivalents, the
// About panel and context menus.
#include <utility>

#include "native/cocoa/cocoa_platform.hpp"
#include "native/cocoa/cocoa_text.hpp"
#include "native/cocoa/cocoa_window.hpp"
#include "native/key_equivalent.hpp"
#include "native/main_thread.hpp"

using kq::native::cocoa::CocoaPlatform;

// What an item that is not predefined carries: its id and whether it may be chosen.
@interface KQItemInfo : NSObject
@property(nonatomic, copy) NSString* itemId;
@property(nonatomic, assign) BOOL enabled;
@property(nonatomic, assign) BOOL check;
@end

@implementation KQItemInfo
@end

// The target of the items that are not predefined, and of About.
@interface KQMenuTarget : NSObject <NSMenuItemValidation>
@property(nonatomic, assign) CocoaPlatform* platform;
- (void)itemChosen:(NSMenuItem*)sender;
- (void)showAbout:(id)sender;
@end

@implementation KQMenuTarget

- (void)itemChosen:(NSMenuItem*)sender {
  KQItemInfo* info = sender.representedObject;
  if (info == nil || self.platform == nullptr) return;
  if (info.check)
    sender.state =
        sender.state == NSControlStateValueOn ? NSControlStateValueOff : NSControlStateValueOn;
  self.platform->item_chosen(kq::native::cocoa::from_ns(info.itemId));
}

- (void)showAbout:(id)sender {
  (void)sender;
  if (self.platform != nullptr) self.platform->show_about();
}

- (BOOL)validateMenuItem:(NSMenuItem*)menuItem {
  KQItemInfo* info = menuItem.representedObject;
  return info == nil || info.enabled;
}

@end

namespace kq::native::cocoa {

namespace {

// The AppKit action of a predefined kind, sent along the responder chain (to the key window's
// first responder, then the window, then the application).
SEL predefined_action(PredefinedKind kind) {
  switch (kind) {
    case PredefinedKind::Copy:
      return @selector(copy:);
    case PredefinedKind::Cut:
      return @selector(cut:);
    case PredefinedKind::Paste:
      return @selector(paste:);
    case PredefinedKind::SelectAll:
      return @selector(selectAll:);
    case PredefinedKind::Undo:
      return @selector(undo:);
    case PredefinedKind::Redo:
      return @selector(redo:);
    case PredefinedKind::Minimize:
      return @selector(performMiniaturize:);
    case PredefinedKind::Maximize:
      return @selector(performZoom:);
    case PredefinedKind::Fullscreen:
      return @selector(toggleFullScreen:);
    case PredefinedKind::Hide:
      return @selector(hide:);
    case PredefinedKind::HideOthers:
      return @selector(hideOtherApplications:);
    case PredefinedKind::ShowAll:
      return @selector(unhideAllApplications:);
    case PredefinedKind::CloseWindow:
      return @selector(performClose:);
    case PredefinedKind::Quit:
      return @selector(terminate:);
    case PredefinedKind::BringAllToFront:
      return @selector(arrangeInFront:);
    case PredefinedKind::About:
      return @selector(showAbout:);
    case PredefinedKind::Separator:
    case PredefinedKind::Services:
      return nullptr;
  }
  return nullptr;
}

void set_key_equivalent(NSMenuItem* entry, const std::optional<Accelerator>& accelerator) {
  if (!accelerator) return;
  const auto key = key_equivalent(*accelerator);
  if (!key) return;
  entry.keyEquivalent = to_ns(key->key);
  entry.keyEquivalentModifierMask = static_cast<NSEventModifierFlags>(key->modifiers);
}

// The image of an icon item: a named system image, or a symbol of that name.
NSImage* icon_image(const std::string& name) {
  NSImage* image = [NSImage imageNamed:to_ns(name)];
  if (image == nil)
    image = [NSImage imageWithSystemSymbolName:to_ns(name) accessibilityDescription:nil];
  return image;
}

}  // namespace

NSMenuItem* CocoaPlatform::build_item(const MenuItemDescription& item) {
  using Kind = MenuItemDescription::Kind;
  if (item.kind == Kind::Submenu) {
    NSMenuItem* entry = [[NSMenuItem alloc] initWithTitle:to_ns(item.label)
                                                   action:nullptr
                                            keyEquivalent:@""];
    NSMenu* submenu = build_menu(to_ns(item.label), item.children);
    entry.submenu = submenu;
    entry.enabled = item.enabled;
    NSApplication* app = [NSApplication sharedApplication];
    // The system lists the open windows in the Window menu and searches help from the Help menu.
    if (item.id == kWindowMenuId) app.windowsMenu = submenu;
    if (item.id == kHelpMenuId) app.helpMenu = submenu;
    return entry;
  }
  if (item.kind == Kind::Predefined) {
    const PredefinedKind kind = *item.predefined;
    if (kind == PredefinedKind::Separator) return [NSMenuItem separatorItem];
    NSMenuItem* entry = [[NSMenuItem alloc] initWithTitle:to_ns(item.label)
                                                   action:predefined_action(kind)
                                            keyEquivalent:@""];
    set_key_equivalent(entry, item.accelerator);
    if (kind == PredefinedKind::About) entry.target = menu_target_;
    if (kind == PredefinedKind::Services) {
      // The system fills the Services menu.
      NSMenu* services = [[NSMenu alloc] initWithTitle:to_ns(item.label)];
      entry.submenu = services;
      [NSApplication sharedApplication].servicesMenu = services;
    }
    return entry;
  }
  NSMenuItem* entry = [[NSMenuItem alloc] initWithTitle:to_ns(item.label)
                                                 action:@selector(itemChosen:)
                                          keyEquivalent:@""];
  KQItemInfo* info = [[KQItemInfo alloc] init];
  info.itemId = to_ns(item.id);
  info.enabled = item.enabled;
  info.check = item.kind == Kind::Check;
  entry.representedObject = info;
  entry.enabled = item.enabled;  // what counts where the menu enables its items itself
  entry.target = menu_target_;
  if (item.kind == Kind::Check)
    entry.state = item.checked ? NSControlStateValueOn : NSControlStateValueOff;
  if (item.kind == Kind::Icon && item.icon_name) entry.image = icon_image(*item.icon_name);
  set_key_equivalent(entry, item.accelerator);
  return entry;
}

NSMenu* CocoaPlatform::build_menu(NSString* title, const std::vector<MenuItemDescription>& items) {
  NSMenu* menu = [[NSMenu alloc] initWithTitle:title];
  // AppKit's automatic enabling keeps a submenu's item enabled whatever it is set to.
  if (enables_items_itself(items)) menu.autoenablesItems = NO;
  for (const MenuItemDescription& item : items) [menu addItem:build_item(item)];
  return menu;
}

void CocoaPlatform::set_app_menu(const MenuDescription& menu, MenuHandlers handlers) {
  KQ_MAIN_THREAD_ONLY();
  menu_handlers_ = std::move(handlers);
  if (menu_target_ == nil) {
    menu_target_ = [[KQMenuTarget alloc] init];
    menu_target_.platform = this;
  }
  NSApplication* app = [NSApplication sharedApplication];
  // A replaced menu takes its Window, Help and Services menus with it.
  app.windowsMenu = nil;
  app.helpMenu = nil;
  main_menu_ = build_menu(@"", menu.items);
  app.mainMenu = main_menu_;
}

void CocoaPlatform::item_chosen(const std::string& id) {
  if (menu_handlers_.on_item) menu_handlers_.on_item(id);
}

void CocoaPlatform::show_about() {
  // The standard panel, with the bundle's icon; authors are not shown on this platform.
  const AboutInfo& about = menu_handlers_.about;
  NSMutableDictionary<NSAboutPanelOptionKey, id>* options = [NSMutableDictionary dictionary];
  if (!about.name.empty()) options[NSAboutPanelOptionApplicationName] = to_ns(about.name);
  if (!about.version.empty()) options[NSAboutPanelOptionApplicationVersion] = to_ns(about.version);
  if (about.copyright) options[@"Copyright"] = to_ns(*about.copyright);
  activate_application();
  [[NSApplication sharedApplication] orderFrontStandardAboutPanelWithOptions:options];
}

void CocoaPlatform::popup_menu(const std::string& window_label, const MenuDescription& menu,
                               std::optional<std::pair<double, double>> logical_position) {
  KQ_MAIN_THREAD_ONLY();
  if (menu_target_ == nil) {
    menu_target_ = [[KQMenuTarget alloc] init];
    menu_target_.platform = this;
  }
  CocoaWindow* window = nullptr;
  for (CocoaWindow* w : windows_)
    if (w->label() == window_label) window = w;
  if (window == nullptr) return;
  NSView* content = window->ns_window().contentView;
  if (content == nil) return;
  NSPoint at;
  if (logical_position) {
    // From the content's top-left corner, y downward.
    const double y = [content isFlipped] ? logical_position->second
                                         : NSHeight(content.bounds) - logical_position->second;
    at = NSMakePoint(logical_position->first, y);
  } else {
    at = [content convertPoint:[window->ns_window() mouseLocationOutsideOfEventStream]
                      fromView:nil];
  }
  [build_menu(@"", menu.items) popUpMenuPositioningItem:nil atLocation:at inView:content];
}

}  // namespace kq::native::cocoa
