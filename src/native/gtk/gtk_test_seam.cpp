// The window tests' seam: reads and runs the menus through the GTK platform's own state.
#include "native/gtk/gtk_test_seam.hpp"

#include "native/gtk/gtk_compat.hpp"
#include "native/gtk/gtk_menus.hpp"
#include "native/gtk/gtk_object.hpp"
#include "native/gtk/gtk_platform.hpp"
#include "native/gtk/gtk_window.hpp"

namespace kq::native::gtk {

namespace {

// One line an item, indented by depth.
void describe_model(GMenuModel* model, GActionGroup* actions, int depth, bool first_section,
                    std::string& out) {
  const std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
  const int n = g_menu_model_get_n_items(model);
  for (int i = 0; i < n; ++i) {
    char* label_text = nullptr;
    g_menu_model_get_item_attribute(model, i, G_MENU_ATTRIBUTE_LABEL, "s", &label_text);
    const GCharPtr label(label_text);
    if (const auto section = GObjectPtr<GMenuModel>::adopt(
            g_menu_model_get_item_link(model, i, G_MENU_LINK_SECTION))) {
      if (!(first_section && i == 0)) out += indent + "--\n";
      describe_model(section.get(), actions, depth, true, out);
    } else if (const auto sub = GObjectPtr<GMenuModel>::adopt(
                   g_menu_model_get_item_link(model, i, G_MENU_LINK_SUBMENU))) {
      out += indent + (label ? label.get() : "") + "\n";
      describe_model(sub.get(), actions, depth + 1, true, out);
    } else {
      char* accel_text = nullptr;
      g_menu_model_get_item_attribute(model, i, "accel", "s", &accel_text);
      const GCharPtr accel(accel_text);
      out += indent + (label ? label.get() : "");
      if (accel) out += std::string(" [") + accel.get() + "]";
      char* action_text = nullptr;
      g_menu_model_get_item_attribute(model, i, G_MENU_ATTRIBUTE_ACTION, "s", &action_text);
      const GCharPtr action(action_text);
      if (action && std::string_view(action.get()).starts_with(kAppPrefix) && actions != nullptr) {
        if (const GVariantPtr state{
                g_action_group_get_action_state(actions, action.get() + kAppPrefix.size())}) {
          if (g_variant_is_of_type(state.get(), G_VARIANT_TYPE_BOOLEAN))
            out += g_variant_get_boolean(state.get()) ? " (checked)" : " (unchecked)";
        }
      }
      out += "\n";
    }
  }
}

}  // namespace

// Reaches the platform's menu state for the functions below.
struct TestSeam {
  static GtkPlatform& gtk(Platform& platform) { return dynamic_cast<GtkPlatform&>(platform); }
  static const GtkPlatform& gtk(const Platform& platform) {
    return dynamic_cast<const GtkPlatform&>(platform);
  }

  static bool activate_predefined(GtkPlatform& platform, PredefinedKind kind) {
    const char* action = predefined_action(kind);
    if (action == nullptr || !platform.app_) return false;
    g_action_group_activate_action(platform.actions(), action, nullptr);
    return true;
  }

  static void activate_menu_item(GtkPlatform& platform, const std::string& id) {
    if (!platform.app_) return;
    if (auto check = platform.check_actions_.find(id); check != platform.check_actions_.end()) {
      g_action_group_activate_action(platform.actions(), check->second.c_str() + kAppPrefix.size(),
                                     nullptr);
      return;
    }
    g_action_group_activate_action(platform.actions(), kMenuItemAction,
                                   g_variant_new_string(id.c_str()));
  }

  static std::string describe_app_menu(const GtkPlatform& platform) {
    std::string out;
    if (platform.menu_model_)
      describe_model(platform.menu_model(), platform.actions_ ? platform.actions() : nullptr, 0,
                     true, out);
    return out;
  }
};

namespace test_seam {

bool activate_predefined(Platform& platform, PredefinedKind kind) {
  return TestSeam::activate_predefined(TestSeam::gtk(platform), kind);
}

void activate_menu_item(Platform& platform, const std::string& id) {
  TestSeam::activate_menu_item(TestSeam::gtk(platform), id);
}

std::string describe_app_menu(const Platform& platform) {
  return TestSeam::describe_app_menu(TestSeam::gtk(platform));
}

GtkWindow* gtk_window_of(Window& window) {
  return dynamic_cast<GtkWindowImpl&>(window).widget();
}

GtkWindow* shown_window(const std::string& title) {
  for (GtkWindow* w : toplevels()) {
    const char* t = gtk_window_get_title(w);
    if (t != nullptr && title == t && gtk_widget_get_mapped(GTK_WIDGET(w))) return w;
  }
  return nullptr;
}

namespace {

GtkWidget* find_button(GtkWidget* widget, const std::string& label) {
  if (GTK_IS_BUTTON(widget) && gtk_widget_is_drawable(widget)) {
    const char* text = gtk_button_get_label(GTK_BUTTON(widget));
    if ((text != nullptr && label == text) ||
        (label == "close" && has_style_class(widget, "close")))
      return widget;
  }
  for (GtkWidget* child : children_of(widget)) {
    if (GtkWidget* found = find_button(child, label)) return found;
  }
  return nullptr;
}

}  // namespace

namespace {

// The middle (or the origin) of `widget` in the coordinates of its window's X window.
std::pair<int, int> surface_point(GtkWindow* window, GtkWidget* widget, bool middle) {
  if (widget == nullptr) return {-1, -1};
  const double half = middle ? 0.5 : 0;
  const auto at =
      translate(widget, GTK_WIDGET(window), width_of(widget) * half, height_of(widget) * half);
  if (!at) return {-1, -1};
  const auto [x, y] = surface_offset(window);
  return {static_cast<int>(x + at->first), static_cast<int>(y + at->second)};
}

GtkWidget* find_widget(GtkWidget* widget, GType type) {
  if (G_TYPE_CHECK_INSTANCE_TYPE(widget, type)) return widget;
  for (GtkWidget* child : children_of(widget)) {
    if (GtkWidget* found = find_widget(child, type)) return found;
  }
  return nullptr;
}

}  // namespace

std::pair<int, int> webview_origin(GtkWindow* window) {
  if (window == nullptr) return {-1, -1};
  return surface_point(window, find_widget(GTK_WIDGET(window), WEBKIT_TYPE_WEB_VIEW), false);
}

namespace {

GtkWidget* menu_bar_of(GtkWindow* window) {
  return window != nullptr ? find_widget(GTK_WIDGET(window), menu_bar_type()) : nullptr;
}

// The drawn label showing `text` in `widget`, or null.
GtkWidget* find_label(GtkWidget* widget, const std::string& text) {
  if (GTK_IS_LABEL(widget) && gtk_widget_is_drawable(widget) &&
      text == gtk_label_get_text(GTK_LABEL(widget)))
    return widget;
  for (GtkWidget* child : children_of(widget)) {
    if (GtkWidget* found = find_label(child, text)) return found;
  }
  return nullptr;
}

// The drawn label showing `text` in an open menu (GTK 3's popup menu, GTK 4's popover) in
// `widget`, or null.
GtkWidget* find_menu_label(GtkWidget* widget, const std::string& text) {
  const bool menu = G_TYPE_CHECK_INSTANCE_TYPE(widget, open_menu_type());
  if (menu && gtk_widget_is_drawable(widget)) return find_label(widget, text);
  for (GtkWidget* child : children_of(widget)) {
    if (GtkWidget* found = find_menu_label(child, text)) return found;
  }
  return nullptr;
}

}  // namespace

std::pair<int, int> open_menu_item_position(const std::string& label) {
  for (GtkWindow* window : toplevels()) {
    GtkWidget* found = find_menu_label(GTK_WIDGET(window), label);
    if (found == nullptr) continue;
    return label_middle_on_screen(found);
  }
  return {-1, -1};
}

std::pair<int, int> menu_bar_title_position(GtkWindow* window, const std::string& title) {
  GtkWidget* bar = menu_bar_of(window);
  return surface_point(window, bar != nullptr ? find_label(bar, title) : nullptr, true);
}

bool shows_menu_bar(GtkWindow* window) {
  GtkWidget* bar = menu_bar_of(window);
  return bar != nullptr && gtk_widget_is_drawable(bar) && width_of(bar) > 1 && height_of(bar) > 1;
}

bool draws_title_bar(GtkWindow* window) {
  return window != nullptr && find_widget(GTK_WIDGET(window), GTK_TYPE_HEADER_BAR) != nullptr;
}

bool about_dialog_shows_an_icon() {
  for (GtkWindow* w : toplevels()) {
    if (!GTK_IS_ABOUT_DIALOG(w) || !gtk_widget_get_mapped(GTK_WIDGET(w))) continue;
    GtkAboutDialog* about = GTK_ABOUT_DIALOG(w);
    if (gtk_about_dialog_get_logo(about) != nullptr) return true;
    const char* name = gtk_about_dialog_get_logo_icon_name(about);
    return name != nullptr && gtk_icon_theme_has_icon(icon_theme_for(GTK_WIDGET(about)), name);
  }
  return false;
}

std::pair<int, int> button_position(GtkWindow* window, const std::string& label) {
  GtkWidget* button = window != nullptr ? find_button(GTK_WIDGET(window), label) : nullptr;
  return surface_point(window, button, true);
}

void limit_page_memory(Platform& platform, std::uint64_t bytes) {
  dynamic_cast<GtkPlatform&>(platform).memory_watch().set_limit(bytes);
}

bool spell_checking_on(Platform& platform) {
  return webkit_web_context_get_spell_checking_enabled(
             dynamic_cast<GtkPlatform&>(platform).web_context()) != FALSE;
}

}  // namespace test_seam

}  // namespace kq::native::gtk
