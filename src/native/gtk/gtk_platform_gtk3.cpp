// The GTK 3 application's own: the web context that holds the web views' website data.
#include "native/gtk/gtk_platform.hpp"

namespace kq::native::gtk {

WebKitWebContext* GtkPlatform::web_context() {
  if (context_) return context_.get();
  // The folders were made at start-up (prepare_data_folders).
  const std::string data = webkit_folder(g_get_user_data_dir());
  const std::string cache = webkit_folder(g_get_user_cache_dir());
  const auto manager = GObjectPtr<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr));
  context_ = GObjectPtr<WebKitWebContext>::adopt(
      webkit_web_context_new_with_website_data_manager(manager.get()));
  // Cookies too are kept, in WebKit's SQLite cookie storage.
  const GCharPtr cookies(g_build_filename(data.c_str(), "cookies.sqlite", nullptr));
  webkit_cookie_manager_set_persistent_storage(
      webkit_web_context_get_cookie_manager(context_.get()), cookies.get(),
      WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  return context_.get();
}

void GtkPlatform::install_shortcuts() {
  // A GTK 3 window asks activate_shortcut for each key its web view left unhandled.
}

}  // namespace kq::native::gtk
