// The GTK 4 application's own: the network session of the web views, and the windows' shortcuts.
#include "native/gtk/gtk_platform.hpp"

namespace kq::native::gtk {

WebKitNetworkSession* GtkPlatform::network_session() {
  if (session_) return session_.get();
  // The folders were made at start-up (prepare_data_folders).
  const std::string data = webkit_folder(g_get_user_data_dir());
  const std::string cache = webkit_folder(g_get_user_cache_dir());
  session_ = GObjectPtr<WebKitNetworkSession>::adopt(
      webkit_network_session_new(data.c_str(), cache.c_str()));
  // Cookies too are kept, in WebKit's SQLite cookie storage.
  const GCharPtr cookies(g_build_filename(data.c_str(), "cookies.sqlite", nullptr));
  webkit_cookie_manager_set_persistent_storage(
      webkit_network_session_get_cookie_manager(session_.get()), cookies.get(),
      WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  return session_.get();
}

WebKitWebContext* GtkPlatform::web_context() {
  return webkit_web_context_get_default();
}

GListStore* GtkPlatform::shortcuts() {
  if (!shortcuts_) shortcuts_ = GObjectPtr<GListStore>::adopt(g_list_store_new(GTK_TYPE_SHORTCUT));
  return shortcuts_.get();
}

void GtkPlatform::install_shortcuts() {
  g_list_store_remove_all(shortcuts());
  for (const MenuShortcut& s : menu_shortcuts_) {
    GtkShortcutTrigger* trigger = gtk_shortcut_trigger_parse_string(s.trigger.c_str());
    if (trigger == nullptr) continue;
    // The shortcut takes over the trigger and the action.
    const auto shortcut = GObjectPtr<GtkShortcut>::adopt(
        gtk_shortcut_new(trigger, gtk_named_action_new(s.action.c_str())));
    if (s.id) gtk_shortcut_set_arguments(shortcut.get(), g_variant_new_string(s.id->c_str()));
    g_list_store_append(shortcuts(), shortcut.get());
  }
}

}  // namespace kq::native::gtk
