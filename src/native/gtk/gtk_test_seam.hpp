// What the window tests reach in the GTK backend beyond the platform interface: the menus as a
// click would run them and as the menu bar renders them, and the toolkit window of a window.
// Only the window tests use it; each function takes the platform (or window) of a GTK build.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <string>
#include <utility>

#include "native/platform.hpp"

namespace kq::native::gtk::test_seam {

// Runs a predefined item's action as a click on it would; false when the kind has none here.
bool activate_predefined(Platform& platform, PredefinedKind kind);

// Activates the item with this id of the installed menu as a click on it would.
void activate_menu_item(Platform& platform, const std::string& id);

// The installed menu bar as rendered, one line per entry: submenus by title, items as
// "  <label> [<accelerator>]", separators as "  --"; a ticked Check item ends in " (checked)",
// an unticked one in " (unchecked)".
std::string describe_app_menu(const Platform& platform);

// The toolkit window of a window.
GtkWindow* gtk_window_of(Window& window);

// A toolkit window shown now whose title is `title`; null when there is none.
GtkWindow* shown_window(const std::string& title);

// Where a click on a button of `window` lands, in the coordinates of the window's X window: the
// middle of the visible button labelled `label`, or, for "close", of the title bar's close
// button. {-1, -1} when there is none.
std::pair<int, int> button_position(GtkWindow* window, const std::string& label);

// Where a click on the submenu titled `title` of the menu bar of `window` lands, in the
// coordinates of the window's X window; {-1, -1} when the bar does not show it.
std::pair<int, int> menu_bar_title_position(GtkWindow* window, const std::string& title);

// Where a click on the item labelled `label` of the menu open now lands, on the screen (root
// coordinates); {-1, -1} when no open menu shows it.
std::pair<int, int> open_menu_item_position(const std::string& label);

// The middle of `label` on the screen (root coordinates), in its own popup surface placed there;
// {-1, -1} when it has no place (gtk_test_seam_gtk<N>.cpp).
std::pair<int, int> label_middle_on_screen(GtkWidget* label);

// Whether `window` shows a menu bar: one drawn on screen, wider and taller than nothing.
bool shows_menu_bar(GtkWindow* window);

// Whether `window` draws a title bar of its own (or leaves it to the window manager).
bool draws_title_bar(GtkWindow* window);

// Where the web view of `window` starts, in the coordinates of the window's X window: a point of
// the page at CSS pixel (x, y) is there plus (x, y) times the zoom level.
std::pair<int, int> webview_origin(GtkWindow* window);

// Whether the About dialog shown now draws an icon: an image of its own, or an icon the icon
// theme has (not the theme's missing-image icon). False when no About dialog is shown.
bool about_dialog_shows_an_icon();

// Sets the memory a web content process may hold before the program ends it (the machine's
// limit otherwise), so that a test page reaches it in a moment.
void limit_page_memory(Platform& platform, std::uint64_t bytes);

// Whether the web views spell-check text fields now (their dictionaries have loaded).
bool spell_checking_on(Platform& platform);

}  // namespace kq::native::gtk::test_seam
